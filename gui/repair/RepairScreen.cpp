#include "gui/repair/RepairScreen.h"

#include "system/repair/RepairMessages.h"
#include "engine/DiagnosisTask.h"
#include "engine/Inventory.h"
#include "engine/RepairPlan.h"
#include "engine/text/ChangeText.h"
#include "engine/text/ProductMessages.h"
#include "engine/text/ReportText.h"
#include "engine/policy/PolicyText.h"
#include "system/HostServices.h"
#include "system/host/SettingsOpener.h"
#include "system/repair/ChangeRunner.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace tessamir {

RepairScreen::RepairScreen(Services services, Timings timings, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      timings_(timings),
      changes_(services_, timings.changeDoneFeedback) {
    services_.changes = changes_.runner();
    services_.store = changes_.store();
    diagnoses_.readManagedWith(managedReader(services_));
    connect(&changes_, &ScreenChanges::changed, this, &RepairScreen::changed);
}

// Dropping the task cancels it without waiting; its report, if it still comes, finds no screen.
RepairScreen::~RepairScreen() = default;

std::optional<QLClaimant> RepairScreen::selectedClaimant() const {
    if (!report_ || !selectedClaimantID_) return std::nullopt;
    for (const QLClaimant& claimant : report_->claimants)
        if (claimant.record.bundleID == *selectedClaimantID_) return claimant;
    return std::nullopt;
}

std::vector<QLExtensionRecord> RepairScreen::peersOf(const std::string& chosenBundleID) const {
    if (!report_) return {};
    return tessamir::peersOf(report_->claimants, chosenBundleID);
}

ManagedPrefer RepairScreen::preferPlanFor(const QLClaimant& chosen) const {
    return keepManagedElections(PreferPlan{chosen.record, peersOf(chosen.record.bundleID)}, diagnoses_.managed());
}

void RepairScreen::takeFile(const std::string& path) {
    if (!canTakeFile()) return;
    keptNotice_.reset();
    fileURL_ = path;
    selectedClaimantID_.reset();
    startDiagnosis(path);
}

void RepairScreen::startDiagnosis(const std::string& path) {
    errorMessage_.reset();
    diagnoses_.start(this, path, services_.diagnosisHost(), [this](QLDiagnosisReport report) {
        report_ = std::move(report);
        ++reportNumber_;
        emit changed();
    });
    emit changed();
}

void RepairScreen::setDropTargeted(bool targeted) {
    if (isDropTargeted_ == targeted) return;
    isDropTargeted_ = targeted;
    emit changed();
}

void RepairScreen::selectClaimant(std::optional<std::string> bundleID) {
    if (selectedClaimantID_ == bundleID) return;
    selectedClaimantID_ = std::move(bundleID);
    emit changed();
}

void RepairScreen::requestPrefer() {
    if (!canPrefer()) return;
    showPreferSheet_ = true;
    emit changed();
}

void RepairScreen::cancelPrefer() {
    showPreferSheet_ = false;
    emit changed();
}

void RepairScreen::confirmPrefer(const QLClaimant& chosen) {
    showPreferSheet_ = false;
    emit changed();
    // The peers as the report now has them: a diagnosis may have finished while the sheet was up.
    runPreferRepair(preferPlanFor(chosen));
}

void RepairScreen::runPreferRepair(const ManagedPrefer& managed) {
    // The states to record come from a listing the repair reads itself, on its worker.
    keptNotice_.reset();
    // The undo names the file diagnosed, by its name.
    const std::string file = fileURL_ ? fileURL_->substr(fileURL_->rfind('/') + 1) : std::string();
    const bool started = changes_.startRepair(
        [plan = managed.plan, file, services = services_](const RepairHooks& hooks) {
            RepairHooks named = hooks;
            named.diagnosedFile = file;
            return preferFromListing(plan, *services.pluginkit, *services.repairTools, *services.defaults,
                                     services.clock, named);
        },
        [this, kept = managed.kept](const RepairOutcome& outcome) { finishRepair(outcome, kept); });
    if (!started) refuseChange();
}

void RepairScreen::answerWithoutUndo(bool apply) {
    if (!changes_.answerWithoutUndo(apply)) refuseChange();
}

void RepairScreen::finishRepair(const RepairOutcome& outcome, const std::vector<std::string>& kept) {
    if ((outcome.succeeded() || outcome.partiallyApplied) && !kept.empty()) keptNotice_ = keptManagedResultText(kept);
    // Also after a failure half-way: what was stored before the first election undoes it.
    if (outcome.undoSnapshot) changes_.setUndo(outcome.undoSnapshot);
    // Whatever changed shows at once, also after a failure part-way. The alert comes after
    // the diagnosis starts, which would clear it.
    if ((outcome.succeeded() || outcome.partiallyApplied) && fileURL_) startDiagnosis(*fileURL_);
    if (auto alert = repairAlert(kApplyRepairFailedPrefix, outcome)) errorMessage_ = std::move(alert);
    emit changed();
}

void RepairScreen::undoLastRepair() {
    if (!canUndo()) return;
    // Undoes what is stored when it runs, which another front end may have changed.
    if (!changes_.startUndo(services_, [this](const UndoOutcome& outcome) { finishUndo(outcome); })) refuseChange();
}

void RepairScreen::finishUndo(const UndoOutcome& outcome) {
    UndoEnding ending = undoEnding(outcome);
    if (ending.spent) changes_.setUndo(std::nullopt);
    // The alert (a restart notice) comes after the diagnosis starts, which would clear it.
    if (ending.undone && fileURL_) startDiagnosis(*fileURL_);
    if (ending.alert) errorMessage_ = std::move(ending.alert);
    emit changed();
}

void RepairScreen::refuseChange() {
    errorMessage_ = std::string(kChangeAlreadyRunning);
    emit changed();
}

void RepairScreen::refresh() {
    if (!canRefresh() || !fileURL_) return;
    startDiagnosis(*fileURL_);
}

void RepairScreen::openSystemSettings() {
    // The workspace only hands the request on; it never waits for the settings to open.
    if (openExtensionSettings(*services_.workspace)) return;
    errorMessage_ = std::string(kExtensionSettingsUnavailable);
    emit changed();
}

void RepairScreen::copyReport() {
    if (!report_) return;
    const std::string text = renderReportText(*report_);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
    copiedFeedback_ = true;
    // Every press schedules its own reset; none is moved by a later press. Precise: a coarse
    // timer may fire up to 5 % early, cutting the feedback short of its time.
    QTimer::singleShot(timings_.copiedFeedback, Qt::PreciseTimer, this, [this] {
        if (!copiedFeedback_) return;
        copiedFeedback_ = false;
        emit changed();
    });
    emit changed();
}

void RepairScreen::dismissError() {
    if (!errorMessage_) return;
    errorMessage_.reset();
    emit changed();
}

}  // namespace tessamir
