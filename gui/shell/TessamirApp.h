#pragma once

// The application: its command line, the host services every window shares, the windows
// themselves and the menus each of them carries.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "system/HostServices.h"
#include "gui/update/UpdateController.h"

class QAction;

namespace tessamir {

class MainWindow;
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
    explicit TessamirApp(Services services, UpdaterOptions updaterOptions = productUpdaterOptions(),
                         QObject* parent = nullptr);
    ~TessamirApp() override;

    const Services& services() const { return services_; }
    // The update component: its window, which owns its state.
    UpdateWindow* updater() const { return updater_; }

    // A window with its own screens, shown, on the Repair tab.
    MainWindow* newWindow();
    // The windows still open, oldest first.
    QList<MainWindow*> windows() const;

    QAction* aboutAction() const { return about_; }
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    QAction* quitAction() const { return quit_; }
    QAction* newWindowAction() const { return newWindow_; }

public slots:
    // Stops the running change between two tool runs and every running diagnosis (waiting for
    // their tools), then ends the program.
    void quit();
    void showAbout();

signals:
    // "Check for Updates…" was chosen; the update component answers it.
    void checkForUpdatesRequested();

private:
    void addMenus(MainWindow* window);

    Services services_;
    QList<QPointer<MainWindow>> windows_;
    QAction* about_;
    QAction* checkForUpdates_;
    QAction* quit_;
    QAction* newWindow_;
    UpdateWindow* updater_;
};

}  // namespace tessamir
