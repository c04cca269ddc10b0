#include "gui/shell/TessamirApp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <chrono>
#include <map>

#include "engine/RecentFiles.h"
#include "gui/repair/RepairView.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Platform.h"
#include "gui/widgets/PostToGui.h"
#include "gui/shell/AboutBox.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/SettingsWindow.h"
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

// A file name as a menu item: an "&" in it is no mnemonic.
QString menuText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The recent files as the menu shows them: the file's name, with its folder's name where two
// share a name.
QStringList recentItemTexts(const std::vector<std::string>& recent) {
    std::map<QString, int> names;
    for (const std::string& path : recent) ++names[QFileInfo(QString::fromStdString(path)).fileName()];
    QStringList texts;
    for (const std::string& path : recent) {
        const QFileInfo info(QString::fromStdString(path));
        QString text = info.fileName().isEmpty() ? info.filePath() : info.fileName();
        if (names[info.fileName()] > 1) text += QStringLiteral(" \u2014 ") + info.dir().dirName();
        texts << menuText(text);
    }
    return texts;
}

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
    // Nothing of the store's runs before the first window is drawn (startAfterFirstPaint).
    services_.store->hold();
    updates_ = new UpdateController(std::move(updaterOptions), services_.defaults, services_.store, services_.workspace, this);
    // Its first automatic check waits for the stored settings, so for the first paint too.
    updates_->startUpdater();
    connect(this, &TessamirApp::checkForUpdatesRequested, updates_, &UpdateController::checkForUpdates);
    // The window comes with the first answer that needs it; once made, it follows by itself.
    connect(updates_, &UpdateController::windowRequested, this, [this] {
        if (!updater_) updater()->bringForward();
    });

    // Mnemonics ("&") show on Linux only: macOS menus drop them.
    about_ = new QAction(QStringLiteral("&About Tessamir"), this);
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, &TessamirApp::showAbout);

    checkForUpdates_ = new QAction(QStringLiteral("Check for &Updates…"), this);
    // On macOS the application menu places an application-specific item after the
    // preferences slot; the slot right after "About" is the one Qt keeps for "About Qt",
    // whose item takes this action's own text. Elsewhere roles do nothing.
    checkForUpdates_->setMenuRole(QAction::AboutQtRole);
    connect(checkForUpdates_, &QAction::triggered, this, &TessamirApp::checkForUpdatesRequested);

    quit_ = new QAction(QStringLiteral("&Quit"), this);
    quit_->setMenuRole(QAction::QuitRole);
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit_, &QAction::triggered, this, &TessamirApp::quit);

    newWindow_ = new QAction(QStringLiteral("&New Window"), this);
    newWindow_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(newWindow_, &QAction::triggered, this, [this] { newWindow(); });

    // In Edit; on macOS its role moves it into the application menu, after "About".
    settings_ = new QAction(QStringLiteral("&Settings…"), this);
    settings_->setMenuRole(QAction::PreferencesRole);
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings_, &QAction::triggered, this, &TessamirApp::showSettings);

    bringAllToFront_ = new QAction(QStringLiteral("&Bring All to Front"), this);
    connect(bringAllToFront_, &QAction::triggered, this, [this] {
        if (!desktop::canRaiseWindows()) return;
        for (MainWindow* window : windows()) window->raise();
    });

    // Files the system hands over (the Dock, "Open With") arrive at the application object.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    FileDialog::setStartFolder(QDir::homePath());
    updateRecent([](UserDefaults& defaults) { return loadRecentFiles(defaults); });

    // However the program ends, no diagnosis keeps a tool running behind it.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [changes = services_.changes, store = services_.store] {
                    store->release();
                    stopChangesForQuit(*changes);
                    stopDiagnosesForQuit();
                    finishStoreForQuit(*store);
                });
}

TessamirApp::~TessamirApp() {
    services_.store->release();
    for (const QPointer<MainWindow>& window : windows_) delete window.data();
    delete settingsWindow_;
    delete aboutBox_;
    delete updater_;
}

MainWindow* TessamirApp::newWindow() {
    auto* window = new MainWindow(services_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    addMenus(window);
    connect(window, &MainWindow::fileTaken, this, &TessamirApp::remember);
    connect(window, &MainWindow::firstPainted, this, &TessamirApp::startAfterFirstPaint, Qt::QueuedConnection);
    connect(window, &QObject::destroyed, this, &TessamirApp::startAfterFirstPaint);  // closed before it was drawn
    windows_.append(window);
    window->show();
    return window;
}

void TessamirApp::startAfterFirstPaint() { services_.store->release(); }

UpdateWindow* TessamirApp::updater() {
    if (!updater_) updater_ = new UpdateWindow(*updates_);
    return updater_;
}

QList<MainWindow*> TessamirApp::windows() const {
    QList<MainWindow*> open;
    for (const QPointer<MainWindow>& window : windows_)
        if (window) open.append(window.data());
    return open;
}

MainWindow* TessamirApp::frontWindow() const {
    QList<MainWindow*> open;
    for (MainWindow* window : windows())
        if (!window->isHidden()) open.append(window);
    const QWidget* active = QApplication::activeWindow();
    for (MainWindow* window : open)
        if (active && (window == active || window->isAncestorOf(active))) return window;
    return open.isEmpty() ? nullptr : open.back();
}

void TessamirApp::openFile(const QString& path) {
    MainWindow* window = frontWindow();
    if (!window) window = newWindow();
    window->diagnoseFile(path);
    if (desktop::canRaiseWindows()) {
        window->raise();
        window->activateWindow();
    }
}

bool TessamirApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FileOpen && watched == QCoreApplication::instance()) {
        const QString path = static_cast<QFileOpenEvent*>(event)->file();
        if (!path.isEmpty()) {
            openFile(path);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TessamirApp::addMenus(MainWindow* window) {
    QMenuBar* bar = window->menuBar();
    QMenu* app = bar->addMenu(QStringLiteral("&Tessamir"));
    app->addAction(about_);
    app->addAction(checkForUpdates_);
    app->addSeparator();
    app->addAction(quit_);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    auto* open = new QAction(QStringLiteral("&Open…"), window);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, window, &MainWindow::chooseFile);
    file->addAction(open);
    QMenu* recent = file->addMenu(QStringLiteral("Open &Recent"));
    recent->setObjectName(QStringLiteral("OpenRecent"));
    fillRecentMenu(recent, window);
    connect(this, &TessamirApp::recentFilesChanged, recent, [this, recent, window] { fillRecentMenu(recent, window); });
    file->addSeparator();
    file->addAction(newWindow_);
    auto* close = new QAction(QStringLiteral("&Close Window"), window);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, window, &QWidget::close);
    file->addAction(close);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    auto* undo = new QAction(QStringLiteral("&Undo"), window);
    undo->setObjectName(QStringLiteral("EditUndo"));
    undo->setShortcut(QKeySequence::Undo);
    connect(undo, &QAction::triggered, window, &MainWindow::undoLastChange);
    edit->addAction(undo);
    const auto followUndo = [window, undo] {
        // A title's "&" is no mnemonic.
        undo->setText(QLatin1Char('&') + menuText(window->undoText()));
        undo->setEnabled(window->canUndo());
    };
    connect(window, &MainWindow::undoChanged, undo, followUndo);
    followUndo();
    edit->addSeparator();
    auto* copy = new QAction(QStringLiteral("&Copy Report"), window);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    RepairScreen& screen = window->repairView()->screen();
    connect(copy, &QAction::triggered, window, [&screen] { screen.copyReport(); });
    edit->addAction(copy);
    edit->addSeparator();
    edit->addAction(settings_);

    QMenu* windowMenu = bar->addMenu(QStringLiteral("&Window"));
    auto* minimize = new QAction(QStringLiteral("Mi&nimize"), window);
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, window, &QWidget::showMinimized);
    windowMenu->addAction(minimize);
    auto* zoom = new QAction(QStringLiteral("&Zoom"), window);
    connect(zoom, &QAction::triggered, window, [window] { window->isMaximized() ? window->showNormal() : window->showMaximized(); });
    windowMenu->addAction(zoom);
    if (desktop::kIsMac) {
        windowMenu->addSeparator();
        windowMenu->addAction(bringAllToFront_);
    }

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    auto* helpItem = new QAction(QStringLiteral("Tessamir &Help"), window);
    helpItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    connect(helpItem, &QAction::triggered, window, &MainWindow::showHelp);
    help->addAction(helpItem);

    // Open… is "Choose File…", Copy Report the screen's button: enabled as they are.
    const auto follow = [&screen, open, copy] {
        open->setEnabled(screen.canTakeFile());
        copy->setEnabled(screen.canCopyReport());
    };
    connect(&screen, &RepairScreen::changed, window, follow);
    follow();
}

void TessamirApp::fillRecentMenu(QMenu* menu, MainWindow* window) {
    menu->clear();
    const QStringList texts = recentItemTexts(recent_);
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        const QString path = QString::fromStdString(recent_[i]);
        QAction* item = menu->addAction(texts[static_cast<qsizetype>(i)]);
        item->setToolTip(path);
        item->setStatusTip(path);
        connect(item, &QAction::triggered, window, [window, path] { window->diagnoseFile(path); });
    }
    if (!recent_.empty()) menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear &Menu"));
    clear->setEnabled(!recent_.empty());
    connect(clear, &QAction::triggered, this, &TessamirApp::clearRecentFiles);
}

void TessamirApp::remember(const QString& path) {
    const std::string file = path.toStdString();
    updateRecent([file](UserDefaults& defaults) {
        Expected<std::vector<std::string>> stored = addRecentFile(defaults, file);
        // Not stored (the domain cannot be written): this run still lists it.
        return stored ? std::move(stored).value() : withRecentFile(loadRecentFiles(defaults), file);
    });
}

void TessamirApp::clearRecentFiles() {
    recent_.clear();
    emit recentFilesChanged();
    updateRecent([](UserDefaults& defaults) {
        (void)::tessamir::clearRecentFiles(defaults);
        return loadRecentFiles(defaults);
    });
}

void TessamirApp::updateRecent(std::function<std::vector<std::string>(UserDefaults&)> change) {
    if (!services_.defaults) return;
    services_.store->post([guard = QPointer<TessamirApp>(this), defaults = services_.defaults,
                           home = QDir::homePath().toStdString(), change = std::move(change)] {
        std::vector<std::string> recent = change(*defaults);
        std::string folder = openPanelStartFolder(recent, home);
        postToGui(guard, [guard, recent = std::move(recent), folder = std::move(folder)]() mutable {
            FileDialog::setStartFolder(QString::fromStdString(folder));
            guard->recent_ = std::move(recent);
            emit guard->recentFilesChanged();
        });
    });
}

void TessamirApp::quit() {
    services_.store->release();
    stopChangesForQuit(*services_.changes);
    stopDiagnosesForQuit();
    finishStoreForQuit(*services_.store);
    for (MainWindow* window : windows()) window->close();
    QCoreApplication::quit();
}

void TessamirApp::showAbout() {
    if (showStandardAboutPanel()) return;
    if (!aboutBox_) aboutBox_ = new AboutBox(services_.workspace);
    aboutBox_->show();
    if (desktop::canRaiseWindows()) {
        aboutBox_->raise();
        aboutBox_->activateWindow();
    }
}

void TessamirApp::showSettings() {
    if (!settingsWindow_) settingsWindow_ = new SettingsWindow(*updates_);
    settingsWindow_->show();
    if (desktop::canRaiseWindows()) {
        settingsWindow_->raise();
        settingsWindow_->activateWindow();
    }
}

}  // namespace tessamir
