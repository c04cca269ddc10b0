#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/update/UpdateChecker.h"
#include "platform/Clock2001.h"
#include "platform/SerialWorker.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "update/Appcast.h"
#include "update/UpdateChoice.h"
#include "update/UpdateSettings.h"
#include "update/UpdateText.h"

namespace tessamir {

struct UpdaterOptions {
    UpdateCheckOptions check;
    std::string currentVersion;
    RunningSystem system;
    std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
    Clock now;                // the application's clock (Services), unless a test pins one
    std::string productPage;  // opened by "Download" when the item names no download
};

// The product's settings: the maker's feed over https in the user's language, the running
// version on this system, one check a day; the clock is the application's.
UpdaterOptions productUpdaterOptions();

// The update component's state: one check at a time, answered in its window when the user
// asked (checking, up to date, a newer version, or the error), and on a daily schedule once
// the user has turned automatic checks on, then silent unless a newer version that was not
// skipped (or is critical) turns up. Links open through the workspace. Runs on the GUI thread;
// its settings are read and written on the store's worker, never here (a save may wait for
// the store's lock), and kept here as last read or set.
class UpdateController : public QObject {
    Q_OBJECT
public:
    using Phase = UpdatePhase;

    // A null store gets a worker of its own.
    UpdateController(UpdaterOptions options, std::shared_ptr<UserDefaults> defaults, std::shared_ptr<SerialWorker> store,
                     std::shared_ptr<Workspace> workspace, QObject* parent = nullptr);
    ~UpdateController() override;

    // Begins the schedule of automatic checks when they are on (once the settings are read).
    void startUpdater();
    // A check the user asked for: the window shows its progress and its answer.
    void checkForUpdates();

    // The window's commands.
    void cancelCheck();
    void download();
    void openReleaseNotes();
    // A link the user clicked in inline release notes: opened only when it is https with a host.
    bool openNotesLink(const QUrl& url);
    void skipThisVersion();
    void remindMeLater();
    void dismiss();
    void setAutomaticChecks(bool on);

    const UpdateStatus& status() const { return status_; }
    Phase phase() const { return status_.phase; }
    bool userInitiated() const { return userInitiated_; }
    const std::optional<AppcastItem>& availableItem() const { return status_.available; }
    const std::string& failureReason() const { return status_.failure; }
    const std::string& currentVersion() const { return options_.currentVersion; }
    bool automaticChecks() const { return settings_.automaticChecks; }
    // The stored settings have been read (until then they read as their defaults).
    bool settingsRead() const { return settingsRead_; }
    bool automaticCheckScheduled() const { return nextCheck_.isActive(); }
    std::chrono::milliseconds untilNextCheck() const;
    const std::string& settingsProblem() const { return settingsProblem_; }
    // Whether the window is to be shown.
    bool windowOpen() const { return windowOpen_; }

signals:
    void changed();
    // The window is to come forward (a check the user asked for, or an update turned up).
    void windowRequested();

private:
    void startCheck(bool userInitiated);
    void apply(Expected<std::vector<AppcastItem>> result);
    void scheduleNextCheck();
    void setPhase(Phase phase);
    void openWindow();
    void open(const std::string& link);
    void applyRead(const UpdateSettings& stored);
    // Sets one setting here and stores it on the worker; its outcome comes back here.
    void save(std::function<Expected<void>(UserDefaults&)> write);
    void remember(Expected<void> saved);

    UpdaterOptions options_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<SerialWorker> store_;
    std::shared_ptr<Workspace> workspace_;
    UpdateChecker checker_;
    QTimer nextCheck_;
    UpdateStatus status_;
    bool userInitiated_ = false;
    UpdateSettings settings_;
    bool settingsRead_ = false;
    bool started_ = false;
    // Set here before the read came back: the read must not undo them.
    struct { bool automaticChecks = false, lastCheck = false, skippedVersion = false; } setHere_;
    bool windowOpen_ = false;
    std::string settingsProblem_;
};

}  // namespace tessamir
