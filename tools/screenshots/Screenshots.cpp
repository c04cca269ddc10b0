// Renders the application's screens offscreen into PNG files:
//   tessamir-screenshots --system-root WORLD FILE OUTDIR
// the Repair screen with no report yet, a conflict report with a selected row and the open
// Prefer sheet; the Extensions screen with the world's inventory and an Ignore confirmation;
// the Help screen; Edit › Undo naming a change, the About box and the Settings window; the
// update window answering a check with a newer version; a stale row's
// context menu, and a change of each screen caught while one of its tools runs (each undone
// afterwards, so that the world is left as it was).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QMenu>
#include <QMenuBar>
#include <QHostAddress>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "gui/repair/ClaimantTable.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/extensions/ExtensionList.h"
#include "gui/extensions/ExtensionRow.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/shell/AboutBox.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/SettingsWindow.h"
#include "gui/repair/ReportView.h"
#include "gui/repair/RepairView.h"
#include "gui/widgets/Style.h"
#include "gui/shell/TessamirApp.h"
#include "gui/update/UpdateWindow.h"
#include "engine/Inventory.h"
#include "engine/SideEffectNotes.h"
#include "engine/text/ConfirmationText.h"
#include "system/HostServices.h"
#include "system/repair/RepairTools.h"

namespace {

using namespace tessamir;

bool save(QWidget* widget, const QString& path) {
    const QImage image = widget->grab().toImage();
    if (!image.save(path)) {
        std::fprintf(stderr, "tessamir-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void settle(int milliseconds = 50) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool waitForReport(RepairScreen& screen) {
    QElapsedTimer timer;
    timer.start();
    while (screen.isDiagnosing() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !screen.isDiagnosing();
}


// image with overlay drawn centred near its top, over a dimmed window: a sheet or a dialog.
QImage overlaid(QWidget* window, QWidget* overlay, int top) {
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 60));
    const QImage overlayImage = overlay->grab().toImage();
    const int x = (image.width() - overlayImage.width()) / 2;
    painter.drawImage(x, top, overlayImage);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawRect(QRect(x, top, overlayImage.width() - 1, overlayImage.height() - 1));
    return image;
}

bool saveImage(const QImage& image, const QString& path) {
    if (!image.save(path)) {
        std::fprintf(stderr, "tessamir-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A feed on a loopback port with one release newer than this build, so that the update
// window can be drawn answering a real check.
class PictureFeed {
public:
    PictureFeed() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    const QByteArray body =
                        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                        "<channel><item><title>Tessamir 0.2</title><sparkle:version>0.2.0</sparkle:version>"
                        "<sparkle:shortVersionString>0.2</sparkle:shortVersionString>"
                        "<sparkle:releaseNotesLink>https://halverin.com/ql/tessamir/notes/0.2</sparkle:releaseNotesLink>"
                        "<link>https://halverin.com/ql/tessamir</link></item></channel></rss>";
                    socket->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(server_.serverPort())); }

private:
    QTcpServer server_;
};

// The world's tools, one of whose runs can be held while a picture of the running change is
// drawn; released, it runs as it would have.
class HeldTools final : public RepairTools {
public:
    explicit HeldTools(std::shared_ptr<RepairTools> real) : real_(std::move(real)) {}

    // The next run numbered `run` (from 1, counting elections and removals) waits for release().
    void holdRun(int run) {
        std::lock_guard lock(mutex_);
        holdAt_ = runs_ + run;
        held_ = false;
        released_ = false;
    }
    bool isHeld() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

    Expected<void> setElection(Election election, const std::string& bundleID) override {
        wait();
        return real_->setElection(election, bundleID);
    }
    Expected<void> removeRegistration(const std::string& bundlePath) override {
        wait();
        return real_->removeRegistration(bundlePath);
    }
    Expected<void> addRegistration(const std::string& bundlePath) override { return real_->addRegistration(bundlePath); }
    std::optional<Error> restartQuickLook() override { return real_->restartQuickLook(); }

private:
    void wait() {
        std::unique_lock lock(mutex_);
        if (++runs_ != holdAt_) return;
        held_ = true;
        wake_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
        held_ = false;
    }

    std::shared_ptr<RepairTools> real_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int runs_ = 0;
    int holdAt_ = -1;
    bool held_ = false;
    bool released_ = false;
};

// A change a screen started has ended and the screen has read the stored undo since.
template <class Screen>
bool changeDone(const Screen& screen) {
    return !screen.isChanging() && !screen.waitsForChange() && !screen.isReadingUndo();
}

template <class Done>
bool waitFor(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

// The window with one of its menu bar's menus drawn open under its title.
QImage withMenuOpen(QWidget* window, QMenuBar* bar, const QString& title) {
    QImage picture = window->grab().toImage();
    for (QAction* action : bar->actions()) {
        if (action->text() != title || !action->menu()) continue;
        QMenu* menu = action->menu();
        menu->popup(bar->mapToGlobal(bar->actionGeometry(action).bottomLeft()));
        settle();
        const QImage drawn = menu->grab().toImage();
        menu->hide();
        QPainter painter(&picture);
        const QPoint at = bar->mapTo(window, bar->actionGeometry(action).bottomLeft());
        painter.drawImage(at, drawn);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawRect(QRect(at, drawn.size() / drawn.devicePixelRatio()).adjusted(0, 0, -1, -1));
        break;
    }
    return picture;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 5 || args[1] != QLatin1String("--system-root")) {
        std::fprintf(stderr, "usage: tessamir-screenshots --system-root WORLD FILE OUTDIR\n");
        return 2;
    }
    const QString world = args[2];
    const QString file = QDir::current().absoluteFilePath(args[3]);
    const QString out = args[4];
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "tessamir-screenshots: cannot create %s\n", qPrintable(out));
        return 1;
    }

    Services services = hostServices(SystemRoot(world.toStdString()));
    auto tools = std::make_shared<HeldTools>(services.repairTools);
    services.repairTools = tools;
    TessamirApp app(std::move(services));
    MainWindow* window = app.newWindow();
    RepairView* view = window->repairView();
    settle();
    if (!save(window, out + "/repair-empty.png")) return 1;

    view->screen().takeFile(file.toStdString());
    if (!waitForReport(view->screen())) {
        std::fprintf(stderr, "tessamir-screenshots: the diagnosis did not finish\n");
        return 1;
    }
    const auto& claimants = view->screen().report()->claimants;
    if (!claimants.empty()) view->screen().selectClaimant(claimants.front().record.bundleID);
    settle();
    if (!save(window, out + "/repair-report.png")) return 1;

    view->screen().requestPrefer();
    settle();
    PreferSheet* sheet = view->preferSheet();
    if (!sheet) {
        std::fprintf(stderr, "tessamir-screenshots: no claimant to prefer in %s\n", qPrintable(file));
        return 1;
    }
    // A sheet hangs from the top of its window.
    QImage composed = window->grab().toImage();
    {
        QPainter painter(&composed);
        painter.fillRect(composed.rect(), QColor(0, 0, 0, 60));
        const QImage sheetImage = sheet->grab().toImage();
        const int x = (composed.width() - sheetImage.width()) / 2;
        painter.drawImage(x, window->menuBar()->height() + 28, sheetImage);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawRect(QRect(x, window->menuBar()->height() + 28, sheetImage.width() - 1, sheetImage.height() - 1));
    }
    const QString sheetPath = out + "/repair-prefer-sheet.png";
    if (!composed.save(sheetPath)) return 1;
    std::printf("%s\n", qPrintable(sheetPath));
    view->screen().cancelPrefer();

    // The Extensions tab: showing it loads the inventory.
    window->contentView()->setCurrentIndex(1);
    ExtensionsView* extensions = window->extensionsView();
    if (!extensions || !waitFor([&] { return !extensions->screen().isLoading(); })) {
        std::fprintf(stderr, "tessamir-screenshots: the inventory did not load\n");
        return 1;
    }
    settle();
    if (!save(window, out + "/extensions.png")) return 1;

    // The Ignore confirmation for an extension with a side-effect note, drawn as shown.
    std::optional<QLExtensionRecord> noted;
    for (const QLExtensionRecord& record : extensions->screen().records())
        if (!noted && record.state != QLRegistrationState::ignored && sideEffectNote(record.bundleID)) noted = record;
    if (noted) {
        std::unique_ptr<QMessageBox> box(MessageBox::makeBox(
            window, QString::fromStdString(ignoreConfirmationTitle(noted->bundleID)),
            QString::fromStdString(ignoreConfirmationMessage(noted->bundleID)),
            {{QStringLiteral("Ignore"), QMessageBox::DestructiveRole}, {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
            true));
        box->show();  // lays the box out as it would be shown
        settle();
        const QImage picture = overlaid(window, box.get(), window->height() / 4);
        box->hide();
        if (!saveImage(picture, out + "/extensions-ignore.png")) return 1;
    }

    // A stale row's context menu, open below its identifier: a DerivedData build's, whose
    // long path the progress line then cuts, else any removable copy's.
    int staleRow = -1;
    const std::vector<QLExtensionRecord>& records = extensions->screen().records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!offersRemoval(records[i])) continue;
        if (staleRow < 0 || records[i].path->find("/DerivedData/") != std::string::npos) staleRow = static_cast<int>(i);
    }
    if (staleRow >= 0) {
        ExtensionRow* row = extensions->rowList()->showRow(staleRow);
        settle();
        row->openContextMenu();
        settle();
        QImage picture = window->grab().toImage();
        {
            QPainter painter(&picture);
            const QImage menu = row->contextMenu()->grab().toImage();
            const QPoint at = row->bundleLabel()->mapTo(window, QPoint(24, row->bundleLabel()->height()));
            painter.drawImage(at, menu);
            painter.setPen(QColor(0, 0, 0, 90));
            painter.drawRect(QRect(at, menu.size() / menu.devicePixelRatio()).adjusted(0, 0, -1, -1));
        }
        row->contextMenu()->hide();
        if (!saveImage(picture, out + "/extensions-row-menu.png")) return 1;

        // An election of that row, caught while pluginkit runs: the step under the header.
        // Then undone (an election, not the removal: a registration added back would move
        // to the end of the listing).
        const QLExtensionRecord stale = records[static_cast<std::size_t>(staleRow)];
        tools->holdRun(1);
        extensions->screen().applyElection(stale, stale.state == QLRegistrationState::enabled ? Election::byDefault
                                                                                               : Election::use);
        if (!waitFor([&] { return tools->isHeld(); })) {
            std::fprintf(stderr, "tessamir-screenshots: the election did not start\n");
            return 1;
        }
        settle();
        if (!save(window, out + "/extensions-change.png")) return 1;
        tools->release();
        if (!waitFor([&] { return changeDone(extensions->screen()); }) || !extensions->screen().canUndo()) return 1;
        extensions->screen().undoLastRepair();
        if (!waitFor([&] { return changeDone(extensions->screen()); })) return 1;
        waitFor([&] { return !extensions->screen().isLoading(); });
    }

    // A Prefer on the Repair screen, caught at its second election. Then undone.
    window->contentView()->setCurrentIndex(0);
    settle();
    if (const std::optional<QLClaimant> chosen = view->screen().selectedClaimant()) {
        tools->holdRun(2);
        view->screen().requestPrefer();
        view->screen().confirmPrefer(*chosen);
        if (!waitFor([&] { return tools->isHeld(); })) {
            std::fprintf(stderr, "tessamir-screenshots: the repair did not reach its second election\n");
            tools->release();
            return 1;
        }
        settle();
        if (!save(window, out + "/repair-change.png")) return 1;
        tools->release();
        if (!waitFor([&] { return changeDone(view->screen()); }) || !view->screen().canUndo()) return 1;
        // Edit › Undo names the change just made, whose words the status line says.
        settle(300);
        if (!saveImage(withMenuOpen(window, window->menuBar(), QStringLiteral("&Edit")), out + "/menu-edit.png")) return 1;
        view->screen().undoLastRepair();
        if (!waitFor([&] { return changeDone(view->screen()); })) return 1;
        waitForReport(view->screen());
    }

    window->contentView()->setCurrentIndex(2);
    settle();
    if (!save(window, out + "/help.png")) return 1;

    // About Tessamir and Settings…, each over the window, as they open.
    {
        AboutBox about(app.services().workspace, window);
        about.show();
        settle();
        if (!saveImage(overlaid(window, &about, 60), out + "/about.png")) return 1;
        about.hide();
        SettingsWindow settings(app.updater()->controller(), window);
        settings.show();
        settle();
        if (!saveImage(overlaid(window, &settings, 60), out + "/settings.png")) return 1;
        settings.hide();
    }

    // The update window after a check that found a newer version.
    PictureFeed feed;
    UpdaterOptions options = productUpdaterOptions();
    options.check.feed = feed.url();
    options.check.policy.allowLoopbackHttp = true;
    options.now = app.services().clock;
    UpdateWindow updater(options, app.services().defaults, app.services().store, app.services().workspace);
    updater.controller().checkForUpdates();
    if (!waitFor([&] { return updater.controller().phase() != UpdateController::Phase::checking; }) ||
        updater.controller().phase() != UpdateController::Phase::updateAvailable) {
        std::fprintf(stderr, "tessamir-screenshots: the update check did not find the newer version\n");
        return 1;
    }
    settle();
    if (!save(&updater, out + "/update-available.png")) return 1;
    updater.controller().remindMeLater();
    return 0;
}
