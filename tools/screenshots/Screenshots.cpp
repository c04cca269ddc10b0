// Renders the application's screens offscreen into PNG files:
//   tessamir-screenshots --system-root WORLD FILE OUTDIR
// the Repair screen with no report yet, a conflict report with a selected row and the open
// Prefer sheet; the Extensions screen with the world's inventory and an Ignore confirmation;
// the Help screen; the update window answering a check with a newer version.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QMenuBar>
#include <QHostAddress>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

#include "gui/repair/ClaimantTable.h"
#include "gui/widgets/Dialogs.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/shell/MainWindow.h"
#include "gui/repair/ReportView.h"
#include "gui/repair/RepairView.h"
#include "gui/widgets/Style.h"
#include "gui/shell/TessamirApp.h"
#include "gui/update/UpdateWindow.h"
#include "engine/Inventory.h"
#include "engine/SideEffectNotes.h"
#include "engine/text/ConfirmationText.h"
#include "system/HostServices.h"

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

template <class Done>
bool waitFor(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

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

    TessamirApp app(hostServices(SystemRoot(world.toStdString())));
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

    window->contentView()->setCurrentIndex(2);
    settle();
    if (!save(window, out + "/help.png")) return 1;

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
