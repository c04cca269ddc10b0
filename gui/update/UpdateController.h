#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/update/Appcast.h"
#include "gui/update/UpdateChecker.h"
#include "platform/UserDefaults.h"

namespace tessamir {

class UpdateWindow;

struct UpdaterOptions {
    UpdateCheckOptions check;
    std::string currentVersion;
    std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
    std::function<double()> now;  // seconds since 2001-01-01 UTC
    std::string productPage;      // opened by "Download" when the item names no download
};

// The product's settings: the maker's feed over https, the running version, one check a day.
UpdaterOptions productUpdaterOptions();

// The update component: one check at a time, answered in its own window when the user
// asked (checking, up to date, a newer version, or the error), and on a daily schedule
// once the user has turned automatic checks on, then silent unless a newer version that
// was not skipped turns up. Runs on the GUI thread.
class UpdateController : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, checking, upToDate, updateAvailable, failed };

    UpdateController(UpdaterOptions options, std::shared_ptr<UserDefaults> defaults, QObject* parent = nullptr);
    ~UpdateController() override;

    // Begins the schedule of automatic checks when they are on.
    void startUpdater();
    // A check the user asked for: the window shows its progress and its answer.
    void checkForUpdates();

    // The window's commands.
    void cancelCheck();
    void download();
    void skipThisVersion();
    void remindMeLater();
    void dismiss();
    void setAutomaticChecks(bool on);

    Phase phase() const { return phase_; }
    bool userInitiated() const { return userInitiated_; }
    const std::optional<AppcastItem>& availableItem() const { return available_; }
    const std::string& failureReason() const { return failure_; }
    const std::string& currentVersion() const { return options_.currentVersion; }
    bool automaticChecks() const { return automaticChecks_; }
    bool automaticCheckScheduled() const { return nextCheck_.isActive(); }
    std::chrono::milliseconds untilNextCheck() const;
    const std::string& settingsProblem() const { return settingsProblem_; }
    // Created at the first check the user asks for; nullptr before.
    UpdateWindow* window() const;

signals:
    void changed();

private:
    void startCheck(bool userInitiated);
    void apply(Expected<std::vector<AppcastItem>> result);
    void scheduleNextCheck();
    void setPhase(Phase phase);
    void showWindow();
    void closeWindow();
    void remember(Expected<void> saved);

    UpdaterOptions options_;
    std::shared_ptr<UserDefaults> defaults_;
    UpdateChecker checker_;
    QTimer nextCheck_;
    QPointer<UpdateWindow> window_;
    Phase phase_ = Phase::idle;
    bool userInitiated_ = false;
    bool automaticChecks_ = false;
    std::optional<AppcastItem> available_;
    std::string failure_;
    std::string settingsProblem_;
};

}  // namespace tessamir
