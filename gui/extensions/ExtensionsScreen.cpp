#include "gui/extensions/ExtensionsScreen.h"

#include "gui/repair/RepairAlert.h"

#include <QCoreApplication>
#include <QPointer>

namespace tessamir {

ExtensionsScreen::ExtensionsScreen(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), changes_(services_.changes, services_.defaults) {
    services_.changes = changes_.runner();
    connect(&changes_, &ScreenChanges::changed, this, &ExtensionsScreen::changed);
}

// Dropping the task cancels it without waiting; its result, if it still comes, finds no screen.
ExtensionsScreen::~ExtensionsScreen() = default;

void ExtensionsScreen::reload() {
    isLoading_ = true;
    const std::uint64_t run = ++lastRun_;
    // Replacing the handle drops the older load: a load started before a change must not
    // overwrite the states read after it.
    task_ = DiagnosisTask::start(std::nullopt, services_.diagnosisHost(),
                                 [guard = QPointer<ExtensionsScreen>(this), run](QLDiagnosisReport report) {
                                     QMetaObject::invokeMethod(
                                         qApp,
                                         [guard, run, report = std::move(report)]() mutable {
                                             if (guard) guard->applyLoad(run, std::move(report));
                                         },
                                         Qt::QueuedConnection);
                                 });
    emit changed();
}

void ExtensionsScreen::applyLoad(std::uint64_t run, QLDiagnosisReport report) {
    if (run != lastRun_) return;
    records_ = std::move(report.records);
    isLoading_ = false;
    task_.reset();
    if (report.fetchError) errorMessage_ = std::string(kInventoryFailedPrefix) + *report.fetchError;
    emit changed();
}

void ExtensionsScreen::applyElection(const QLExtensionRecord& record, const std::string& electionWord) {
    if (!canChangeRows()) return;
    // The state to record comes from a listing the change reads itself, on its worker.
    const bool started = changes_.start([this, record, electionWord, services = services_](const RepairHooks& hooks) {
        RepairOutcome outcome = electionFromListing(record, electionWord, *services.pluginkit, *services.repairTools,
                                                    *services.defaults, hooks);
        rememberUnstoredUndo(*services.changes, outcome);
        return ScreenChanges::Finish([this, record, outcome] { finishElection(record, outcome); });
    });
    if (!started) refuseChange();
}

void ExtensionsScreen::finishElection(const QLExtensionRecord& record, const RepairOutcome& outcome) {
    if (outcome.undoSnapshot) changes_.setUndo(outcome.undoSnapshot);
    // After a success too: the change may not survive a relaunch, or the store had to set a
    // damaged file aside, and the user hears of it once. A failure keeps the list as it is.
    if (auto alert = repairAlert(updateFailedPrefix(record.bundleID), outcome)) errorMessage_ = std::move(alert);
    if (!outcome.succeeded() && !outcome.partiallyApplied) {
        emit changed();
        return;
    }
    reload();
}

void ExtensionsScreen::refuseChange() {
    errorMessage_ = std::string(kChangeAlreadyRunning);
    emit changed();
}

void ExtensionsScreen::requestIgnore(const QLExtensionRecord& record) {
    pendingIgnore_ = record;
    emit changed();
}

void ExtensionsScreen::confirmIgnore() {
    const std::optional<QLExtensionRecord> record = std::move(pendingIgnore_);
    pendingIgnore_.reset();
    if (record) {
        applyElection(*record, "ignore");
        return;
    }
    emit changed();
}

void ExtensionsScreen::cancelIgnore() {
    pendingIgnore_.reset();
    emit changed();
}

void ExtensionsScreen::undoLastRepair() {
    if (!canUndo()) return;
    // Undoes what is stored when it runs, which another front end may have changed.
    if (!changes_.startUndo(services_, [this](const UndoOutcome& outcome) { finishUndo(outcome); })) refuseChange();
}

void ExtensionsScreen::finishUndo(const UndoOutcome& outcome) {
    if (outcome.nothingToUndo) {
        changes_.setUndo(std::nullopt);
        errorMessage_ = std::string(kNothingToUndo);
        reload();
        return;
    }
    if (auto alert = undoAlert(outcome.result)) {
        errorMessage_ = std::move(alert);
        emit changed();
        return;
    }
    changes_.setUndo(std::nullopt);
    reload();
}

void ExtensionsScreen::dismissError() {
    errorMessage_.reset();
    emit changed();
}

std::string ignoreConfirmationTitle(const std::optional<QLExtensionRecord>& record) {
    return "Ignore " + (record ? record->bundleID : std::string()) + "?";
}

std::string ignoreConfirmationMessage(const std::optional<QLExtensionRecord>& record) {
    std::string message = "Quick Look previews will no longer use " +
                          (record ? record->bundleID : std::string("this extension")) +
                          " for any file type it supports.";
    if (record)
        if (const auto note = sideEffectNote(record->bundleID)) message += "\n\n" + *note;
    return message;
}

}  // namespace tessamir
