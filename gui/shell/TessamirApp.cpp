#include "gui/shell/TessamirApp.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <chrono>

#include "gui/widgets/Dialogs.h"
#include "gui/shell/MainWindow.h"
#include "gui/update/UpdateWindow.h"
#include "platform/SystemRootOption.h"
#include "platform/Version.h"
#include "engine/DiagnosisTask.h"
#include "system/HostServices.h"
#include "system/process/ChildGroups.h"
#include "system/process/ProcessRunner.h"
#include "system/repair/ChangeRunner.h"

namespace tessamir {

namespace {

// Within a second; a diagnosis still busy then (a tool that hangs) has its tools killed.
void stopDiagnosesForQuit() {
    if (!cancelAllDiagnoses(std::chrono::seconds(1))) killRegisteredChildGroups();
}

// A change stops before its next tool run; the one running now is let finish (its time
// limit bounds it), so no election nor defaults write is cut in the middle, and what was
// applied stays undoable from the next launch.
void stopChangesForQuit(ChangeRunner& changes) {
    changes.requestStop();
    (void)changes.waitUntilIdle(2 * kCommandTimeLimit + std::chrono::seconds(5));  // the restart runs two tools
}

// A setting the user just saved reaches the store; a read still queued is let go.
void finishStoreForQuit(SerialWorker& store) { (void)store.waitUntilIdle(std::chrono::seconds(12)); }

}  // namespace

AppArgumentsOutcome parseAppArguments(const QStringList& qwords) {
    std::vector<std::string> words;
    for (const QString& word : qwords) words.push_back(word.toStdString());
    AppArguments parsed;
    std::optional<std::string> root;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const QString& word = qwords[static_cast<qsizetype>(i)];
        if (!onlyFiles && word == QLatin1String("--")) {
            onlyFiles = true;
        } else if (!onlyFiles && (word == QLatin1String("--help") || word == QLatin1String("-h"))) {
            parsed.help = true;
        } else if (!onlyFiles && word == QLatin1String("--quit-when-shown")) {
            parsed.quitWhenShown = true;
        } else if (!onlyFiles && isSystemRootOption(words[i])) {
            if (auto error = takeSystemRootOption(words, i, root))
                return {std::nullopt, QString::fromStdString(*error)};
            parsed.systemRoot = *root;
        } else if (!onlyFiles && word.startsWith(QLatin1String("-")) && word.size() > 1) {
            return {std::nullopt, QStringLiteral("unknown option ") + word};
        } else {
            if (parsed.file) return {std::nullopt, QStringLiteral("only one file can be given")};
            if (word.isEmpty()) return {std::nullopt, QStringLiteral("the file name is empty")};
            parsed.file = word.toStdString();
        }
    }
    return {parsed, {}};
}

QString appUsageText() {
    return QStringLiteral(
        "usage: Tessamir [--system-root DIR] [FILE]\n"
        "  --system-root DIR   the Mac to read (default $TESSAMIR_SYSTEM_ROOT, else /)\n"
        "  FILE                diagnosed in the first window, as if chosen there\n");
}

TessamirApp::TessamirApp(Services services, UpdaterOptions updaterOptions, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // One change at a time for the whole application: every screen of every window shares it.
    if (!services_.changes) services_.changes = std::make_shared<ChangeRunner>();
    if (!updaterOptions.now) updaterOptions.now = services_.clock;
    if (!services_.store) services_.store = std::make_shared<SerialWorker>();
    updater_ = new UpdateWindow(std::move(updaterOptions), services_.defaults, services_.store, services_.workspace);
    updater_->controller().startUpdater();
    connect(this, &TessamirApp::checkForUpdatesRequested, &updater_->controller(), &UpdateController::checkForUpdates);

    about_ = new QAction(QStringLiteral("About Tessamir"), this);
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, &TessamirApp::showAbout);

    checkForUpdates_ = new QAction(QStringLiteral("Check for Updates…"), this);
    // On macOS the application menu places an application-specific item after the
    // preferences slot; the slot right after "About" is the one Qt keeps for "About Qt",
    // whose item takes this action's own text. Elsewhere roles do nothing.
    checkForUpdates_->setMenuRole(QAction::AboutQtRole);
    connect(checkForUpdates_, &QAction::triggered, this, &TessamirApp::checkForUpdatesRequested);

    quit_ = new QAction(QStringLiteral("Quit"), this);
    quit_->setMenuRole(QAction::QuitRole);
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit_, &QAction::triggered, this, &TessamirApp::quit);

    newWindow_ = new QAction(QStringLiteral("New Window"), this);
    newWindow_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(newWindow_, &QAction::triggered, this, [this] { newWindow(); });

    // However the program ends, no diagnosis keeps a tool running behind it.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [changes = services_.changes, store = services_.store] {
                    stopChangesForQuit(*changes);
                    stopDiagnosesForQuit();
                    finishStoreForQuit(*store);
                });
}

TessamirApp::~TessamirApp() {
    for (const QPointer<MainWindow>& window : windows_) delete window.data();
    delete updater_;
}

MainWindow* TessamirApp::newWindow() {
    auto* window = new MainWindow(services_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    addMenus(window);
    windows_.append(window);
    window->show();
    return window;
}

QList<MainWindow*> TessamirApp::windows() const {
    QList<MainWindow*> open;
    for (const QPointer<MainWindow>& window : windows_)
        if (window) open.append(window.data());
    return open;
}

void TessamirApp::addMenus(MainWindow* window) {
    QMenuBar* bar = window->menuBar();
    QMenu* app = bar->addMenu(QStringLiteral("Tessamir"));
    app->addAction(about_);
    app->addAction(checkForUpdates_);
    app->addSeparator();
    app->addAction(quit_);

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->addAction(newWindow_);
    auto* close = new QAction(QStringLiteral("Close Window"), window);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, window, &QWidget::close);
    file->addAction(close);
}

void TessamirApp::quit() {
    stopChangesForQuit(*services_.changes);
    stopDiagnosesForQuit();
    finishStoreForQuit(*services_.store);
    for (MainWindow* window : windows()) window->close();
    QCoreApplication::quit();
}

void TessamirApp::showAbout() {
    QWidget* parent = QApplication::activeWindow();
    MessageBox::alert(parent, QStringLiteral("About Tessamir"),
                      QStringLiteral("Tessamir %1\nFinds out which Quick Look extension previews a file, and mends "
                                     "conflicts between them.")
                          .arg(QStringLiteral(TESSAMIR_VERSION)));
}

}  // namespace tessamir
