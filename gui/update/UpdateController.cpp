#include "gui/update/UpdateController.h"

#include <QDesktopServices>

#include <algorithm>

#include "gui/shell/Platform.h"
#include "gui/shell/SiteLinks.h"
#include "gui/update/UpdateSettings.h"
#include "gui/update/UpdateWindow.h"
#include "system/RepairSnapshot.h"

namespace tessamir {

UpdaterOptions productUpdaterOptions() {
    UpdaterOptions options;
    options.check.feed = QUrl(QString::fromStdString(siteAddress("/ql/tessamir/appcast.xml")));
    options.currentVersion = TESSAMIR_VERSION;
    options.now = secondsSince2001Now;
    options.productPage = siteAddress("/ql/tessamir");
    return options;
}

UpdateController::UpdateController(UpdaterOptions options, std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), options_(std::move(options)), defaults_(std::move(defaults)), checker_(options_.check) {
    if (!options_.now) options_.now = secondsSince2001Now;
    nextCheck_.setSingleShot(true);
    connect(&nextCheck_, &QTimer::timeout, this, [this] { startCheck(false); });
    automaticChecks_ = loadUpdateSettings(*defaults_).automaticChecks;
}

UpdateController::~UpdateController() {
    checker_.cancel();
    delete window_;
}

UpdateWindow* UpdateController::window() const { return window_; }

void UpdateController::startUpdater() { scheduleNextCheck(); }

void UpdateController::checkForUpdates() {
    startCheck(true);
    showWindow();
}

std::chrono::milliseconds UpdateController::untilNextCheck() const {
    return std::chrono::milliseconds(std::max(0, nextCheck_.remainingTime()));
}

void UpdateController::scheduleNextCheck() {
    nextCheck_.stop();
    if (!automaticChecks_) return;
    const auto last = loadUpdateSettings(*defaults_).lastCheck;
    using namespace std::chrono;
    milliseconds wait(0);
    if (last) {
        const double elapsed = options_.now() - *last;
        const double remaining = duration<double>(options_.checkInterval).count() - std::max(0.0, elapsed);
        wait = duration_cast<milliseconds>(duration<double>(std::clamp(remaining, 0.0,
                                                                       duration<double>(options_.checkInterval).count())));
    }
    nextCheck_.start(wait);
}

void UpdateController::startCheck(bool userInitiated) {
    // A check the user asked for takes over a silent one that is still running.
    if (checker_.isRunning() && !userInitiated) return;
    userInitiated_ = userInitiated;
    nextCheck_.stop();
    available_.reset();
    failure_.clear();
    setPhase(Phase::checking);
    checker_.start([this](Expected<std::vector<AppcastItem>> result) { apply(std::move(result)); });
}

void UpdateController::apply(Expected<std::vector<AppcastItem>> result) {
    remember(saveLastUpdateCheck(*defaults_, options_.now()));
    scheduleNextCheck();
    if (!result) {
        failure_ = result.error().description;
        setPhase(userInitiated_ ? Phase::failed : Phase::idle);
        return;
    }
    const std::optional<AppcastItem> newest = newestItem(*result);
    if (!newest || !isDottedVersion(options_.currentVersion) ||
        compareVersions(newest->version, options_.currentVersion) <= 0) {
        setPhase(userInitiated_ ? Phase::upToDate : Phase::idle);
        return;
    }
    if (!userInitiated_) {
        const std::string skipped = loadUpdateSettings(*defaults_).skippedVersion;
        if (isDottedVersion(skipped) && compareVersions(newest->version, skipped) <= 0) {
            setPhase(Phase::idle);
            return;
        }
    }
    available_ = newest;
    setPhase(Phase::updateAvailable);
    showWindow();
}

void UpdateController::cancelCheck() {
    checker_.cancel();
    scheduleNextCheck();
    dismiss();
}

void UpdateController::download() {
    if (available_) {
        const std::string& link = available_->downloadLink.empty() ? options_.productPage : available_->downloadLink;
        QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
    }
    dismiss();
}

void UpdateController::skipThisVersion() {
    if (available_) remember(saveSkippedUpdateVersion(*defaults_, available_->version));
    dismiss();
}

void UpdateController::remindMeLater() { dismiss(); }

void UpdateController::dismiss() {
    if (checker_.isRunning()) {
        checker_.cancel();
        scheduleNextCheck();
    }
    available_.reset();
    closeWindow();
    setPhase(Phase::idle);
}

void UpdateController::setAutomaticChecks(bool on) {
    if (on == automaticChecks_) return;
    automaticChecks_ = on;
    remember(saveAutomaticUpdateChecks(*defaults_, on));
    scheduleNextCheck();
    emit changed();
}

void UpdateController::setPhase(Phase phase) {
    phase_ = phase;
    emit changed();
}

void UpdateController::showWindow() {
    if (!window_) window_ = new UpdateWindow(*this);
    window_->show();
    if (!platform::canRaiseWindows()) return;
    window_->raise();
    window_->activateWindow();
}

void UpdateController::closeWindow() {
    if (window_) window_->hide();
}

void UpdateController::remember(Expected<void> saved) {
    settingsProblem_ = saved ? std::string() : saved.error().description;
}

}  // namespace tessamir
