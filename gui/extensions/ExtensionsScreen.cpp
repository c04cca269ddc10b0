#include "gui/extensions/ExtensionsScreen.h"

#include "gui/repair/RepairAlert.h"
#include "system/Unregister.h"
#include "system/UnregisterText.h"

#include <QCoreApplication>
#include <QPointer>

namespace tessamir {

ExtensionsScreen::ExtensionsScreen(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    undoSnapshot_ = loadLastSnapshot(*services_.defaults);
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
    // On the GUI thread, as the product does: the window takes no input while the tools run.
    const RepairOutcome outcome =
        tessamir::applyElection(record, electionWord, *services_.repairTools, *services_.defaults);
    finishChange(updateFailedPrefix(record.bundleID), outcome);
}

void ExtensionsScreen::removeRegistration(const QLExtensionRecord& record) {
    // On the GUI thread, as every change of this screen.
    const RepairOutcome outcome = applyUnregister(record, records_, *services_.repairTools, *services_.defaults);
    finishChange(unregisterFailedPrefix(record.path.value_or(std::string())), outcome);
}

void ExtensionsScreen::finishChange(std::string_view failurePrefix, const RepairOutcome& outcome) {
    if (outcome.undoSnapshot) undoSnapshot_ = outcome.undoSnapshot;
    // After a success too: the change may not survive a relaunch, or the store had to set a
    // damaged file aside, and the user hears of it once. A failure keeps the list as it is.
    if (auto alert = repairAlert(failurePrefix, outcome)) errorMessage_ = std::move(alert);
    if (!outcome.succeeded()) {
        emit changed();
        return;
    }
    reload();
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

void ExtensionsScreen::requestUnregister(const QLExtensionRecord& record) {
    pendingUnregister_ = record;
    emit changed();
}

void ExtensionsScreen::confirmUnregister() {
    const std::optional<QLExtensionRecord> record = std::move(pendingUnregister_);
    pendingUnregister_.reset();
    if (record) {
        removeRegistration(*record);
        return;
    }
    emit changed();
}

void ExtensionsScreen::cancelUnregister() {
    pendingUnregister_.reset();
    emit changed();
}

void ExtensionsScreen::showInFinder(const QLExtensionRecord& record) {
    if (!record.path) return;
    // The workspace only hands the request on; it never waits for the file viewer.
    if (services_.workspace->openURL(containingFolderURL(services_.root, *record.path))) return;
    errorMessage_ = showInFolderFailedMessage(*record.path);
    emit changed();
}

void ExtensionsScreen::undoLastRepair() {
    if (!undoSnapshot_) return;
    const QLRepairSnapshot snapshot = *undoSnapshot_;
    const Expected<UndoDone> undone = undoRepair(snapshot, *services_.repairTools, *services_.defaults);
    std::optional<std::string> alert = undoAlert(snapshot, undone);
    if (!undone) {
        errorMessage_ = std::move(alert);
        emit changed();
        return;
    }
    undoSnapshot_.reset();
    if (alert) errorMessage_ = std::move(alert);
    reload();
}

void ExtensionsScreen::dismissError() {
    errorMessage_.reset();
    emit changed();
}

}  // namespace tessamir
