#pragma once

// The application: its command line, the host services every window shares, the windows
// themselves and the menus each of them carries.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/HostServices.h"
#include "gui/update/UpdateController.h"

class QAction;
class QMenu;

namespace tessamir {

class AboutBox;
class MainWindow;
class SettingsWindow;
class UpdateWindow;

// Tessamir [--system-root DIR] [FILE]
struct AppArguments {
    std::string systemRoot;           // empty: not given
    std::optional<std::string> file;  // as given on the command line
    bool help = false;
    // --quit-when-shown, a developer's option the usage leaves out: end as soon as the first
    // window is on screen (the start-up benchmark).
    bool quitWhenShown = false;
};
struct AppArgumentsOutcome {
    std::optional<AppArguments> arguments;
    QString error;  // the usage problem when arguments is absent
};
AppArgumentsOutcome parseAppArguments(const QStringList& words);  // without the program name
QString appUsageText();

class TessamirApp : public QObject {
    Q_OBJECT
public:
    // The update component is created here, once, and started at once; tests pass a local feed.
    // The store's worker holds its jobs (the stored settings, recent files and undo read at
    // start) until the first window has been drawn; the update window and the network stack
    // are built when first needed.
    explicit TessamirApp(Services services, UpdaterOptions updaterOptions = productUpdaterOptions(),
                         QObject* parent = nullptr);
    ~TessamirApp() override;

    const Services& services() const { return services_; }
    // The update component's state, made at start.
    UpdateController& updates() const { return *updates_; }
    // Its window, built now if it has not been needed yet.
    UpdateWindow* updater();
    // The update window was built (it is built when first needed).
    bool hasUpdateWindow() const { return updater_ != nullptr; }

    // A window with its own screens, shown, on the Repair tab.
    MainWindow* newWindow();
    // The windows still open, oldest first.
    QList<MainWindow*> windows() const;

    QAction* aboutAction() const { return about_; }
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    QAction* quitAction() const { return quit_; }
    QAction* newWindowAction() const { return newWindow_; }
    QAction* settingsAction() const { return settings_; }

    // The files diagnosed last, newest first, as last read from or stored in the defaults.
    const std::vector<std::string>& recentFiles() const { return recent_; }
    // The front window: the active one, else the newest; null when none is open.
    MainWindow* frontWindow() const;
    // Shown once asked for; null before.
    SettingsWindow* settingsWindow() const { return settingsWindow_; }
    AboutBox* aboutBox() const { return aboutBox_; }

    // A file handed over by the system (the Dock, "Open With"): diagnosed in the front
    // window, or in a new one when none is open.
    void openFile(const QString& path);

public slots:
    // Stops the running change between two tool runs and every running diagnosis (waiting for
    // their tools), then ends the program.
    void quit();
    void showAbout();
    void showSettings();
    void clearRecentFiles();

signals:
    // "Check for Updates…" was chosen; the update component answers it.
    void checkForUpdatesRequested();
    void recentFilesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addMenus(MainWindow* window);
    void fillRecentMenu(QMenu* menu, MainWindow* window);
    void remember(const QString& path);
    // Runs change on the store's worker; the list and start folder it returns come back here.
    void updateRecent(std::function<std::vector<std::string>(UserDefaults&)> change);
    // The first drawing of any window is done: the store's work and the update checks begin.
    void startAfterFirstPaint();

    Services services_;
    QList<QPointer<MainWindow>> windows_;
    QAction* about_;
    QAction* checkForUpdates_;
    QAction* quit_;
    QAction* newWindow_;
    QAction* settings_;
    QAction* bringAllToFront_;
    UpdateController* updates_;
    UpdateWindow* updater_ = nullptr;
    SettingsWindow* settingsWindow_ = nullptr;
    AboutBox* aboutBox_ = nullptr;
    std::vector<std::string> recent_;
};

}  // namespace tessamir
