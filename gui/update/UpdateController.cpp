#include "gui/update/UpdateController.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

#include "gui/widgets/PostToGui.h"
#include "gui/widgets/SiteLinks.h"
#include "update/UpdateSettings.h"
#include "platform/Version.h"

namespace tessamir {

UpdaterOptions productUpdaterOptions() {
    UpdaterOptions options;
    options.check.feed = QUrl(QString::fromStdString(siteAddress("/ql/tessamir/appcast.xml")));
    options.check.read.language = QLocale().bcp47Name().toStdString();
    options.currentVersion = TESSAMIR_VERSION;
    options.system = thisSystem();
    options.productPage = siteAddress("/ql/tessamir");
    return options;
}

UpdateController::UpdateController(UpdaterOptions options, std::shared_ptr<UserDefaults> defaults,
                                   std::shared_ptr<SerialWorker> store, std::shared_ptr<Workspace> workspace,
                                   QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      defaults_(std::move(defaults)),
      store_(store ? std::move(store) : std::make_shared<SerialWorker>()),
      workspace_(std::move(workspace)),
      checker_(options_.check) {
    status_.currentVersion = options_.currentVersion;
    nextCheck_.setSingleShot(true);
    connect(&nextCheck_, &QTimer::timeout, this, [this] { startCheck(false); });
    if (!defaults_) {
        settingsRead_ = true;
        return;
    }
    store_->post([guard = QPointer<UpdateController>(this), defaults = defaults_] {
        const UpdateSettings stored = loadUpdateSettings(*defaults);
        postToGui(guard, [guard, stored] { guard->applyRead(stored); });
    });
}

void UpdateController::applyRead(const UpdateSettings& stored) {
    if (!setHere_.automaticChecks) settings_.automaticChecks = stored.automaticChecks;
    if (!setHere_.lastCheck) settings_.lastCheck = stored.lastCheck;
    if (!setHere_.skippedVersion) settings_.skippedVersion = stored.skippedVersion;
    settingsRead_ = true;
    if (started_) scheduleNextCheck();
    emit changed();
}

void UpdateController::save(std::function<Expected<void>(UserDefaults&)> write) {
    if (!defaults_) return;
    store_->post([guard = QPointer<UpdateController>(this), defaults = defaults_, write = std::move(write)] {
        Expected<void> saved = write(*defaults);
        postToGui(guard, [guard, saved] {
            guard->remember(saved);
            emit guard->changed();
        });
    });
}

UpdateController::~UpdateController() { checker_.cancel(); }

void UpdateController::startUpdater() {
    started_ = true;
    scheduleNextCheck();
}

void UpdateController::checkForUpdates() {
    startCheck(true);
    openWindow();
}

std::chrono::milliseconds UpdateController::untilNextCheck() const {
    return std::chrono::milliseconds(std::max(0, nextCheck_.remainingTime()));
}

void UpdateController::scheduleNextCheck() {
    nextCheck_.stop();
    if (!settings_.automaticChecks) return;
    const auto last = settings_.lastCheck;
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
    status_ = UpdateStatus{};
    status_.currentVersion = options_.currentVersion;
    setPhase(Phase::checking);
    checker_.start([this](Expected<std::vector<AppcastItem>> result) { apply(std::move(result)); });
}

void UpdateController::apply(Expected<std::vector<AppcastItem>> result) {
    const double now = options_.now();
    settings_.lastCheck = now;
    setHere_.lastCheck = true;
    save([now](UserDefaults& defaults) { return saveLastUpdateCheck(defaults, now); });
    scheduleNextCheck();
    if (!result) {
        status_.failure = result.error().description;
        setPhase(userInitiated_ ? Phase::failed : Phase::idle);
        return;
    }
    const UpdateChoice choice = chooseUpdate(*result, options_.currentVersion, options_.system);
    if (!choice.newer) {
        status_.blocked = choice.blocked;
        status_.blockedBy = choice.blockedBy;
        setPhase(userInitiated_ ? Phase::upToDate : Phase::idle);
        return;
    }
    const AppcastItem& newest = *choice.newest;
    if (!userInitiated_ && isSkipped(newest, settings_.skippedVersion, options_.currentVersion)) {
        setPhase(Phase::idle);
        return;
    }
    status_.available = newest;
    status_.critical = isCriticalFor(newest, options_.currentVersion);
    setPhase(Phase::updateAvailable);
    openWindow();
}

void UpdateController::cancelCheck() {
    checker_.cancel();
    scheduleNextCheck();
    dismiss();
}

void UpdateController::download() {
    if (status_.available)
        open(status_.available->downloadLink.empty() ? options_.productPage : status_.available->downloadLink);
    dismiss();
}

void UpdateController::openReleaseNotes() {
    if (status_.available && !status_.available->releaseNotesLink.empty()) open(status_.available->releaseNotesLink);
}

bool UpdateController::openNotesLink(const QUrl& url) {
    const auto link = httpsLink(url.toString(QUrl::FullyEncoded).toStdString());
    if (!link) return false;
    open(*link);
    return true;
}

void UpdateController::skipThisVersion() {
    if (status_.available) {
        settings_.skippedVersion = status_.available->version;
        setHere_.skippedVersion = true;
        save([version = settings_.skippedVersion](UserDefaults& defaults) {
            return saveSkippedUpdateVersion(defaults, version);
        });
    }
    dismiss();
}

void UpdateController::remindMeLater() { dismiss(); }

void UpdateController::dismiss() {
    if (checker_.isRunning()) {
        checker_.cancel();
        scheduleNextCheck();
    }
    status_.available.reset();
    status_.critical = false;
    windowOpen_ = false;
    setPhase(Phase::idle);
}

void UpdateController::setAutomaticChecks(bool on) {
    if (on == settings_.automaticChecks) return;
    settings_.automaticChecks = on;
    setHere_.automaticChecks = true;
    save([on](UserDefaults& defaults) { return saveAutomaticUpdateChecks(defaults, on); });
    scheduleNextCheck();
    emit changed();
}

void UpdateController::setPhase(Phase phase) {
    status_.phase = phase;
    emit changed();
}

void UpdateController::openWindow() {
    windowOpen_ = true;
    emit changed();
    emit windowRequested();
}

void UpdateController::open(const std::string& link) {
    if (workspace_) workspace_->openURL(link);
}

void UpdateController::remember(Expected<void> saved) {
    settingsProblem_ = saved ? std::string() : saved.error().description;
}

}  // namespace tessamir
