#include "gui/extensions/ExtensionsScreen.h"

#include <QClipboard>
#include <QGuiApplication>

#include "system/repair/RepairMessages.h"
#include "system/repair/Unregister.h"
#include "system/repair/UnregisterText.h"
#include "engine/DiagnosisTask.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "engine/text/ChangeText.h"
#include "engine/text/ProductMessages.h"
#include "system/HostServices.h"
#include "system/repair/ChangeRunner.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"


namespace tessamir {

ExtensionsScreen::ExtensionsScreen(Services services, QObject* parent, std::chrono::milliseconds changeDoneFeedback)
    : QObject(parent), services_(std::move(services)), changes_(services_, changeDoneFeedback) {
    services_.changes = changes_.runner();
    services_.store = changes_.store();
    loads_.readManagedWith(managedReader(services_));
    connect(&changes_, &ScreenChanges::changed, this, &ExtensionsScreen::changed);
}

// Dropping the task cancels it without waiting; its result, if it still comes, finds no screen.
ExtensionsScreen::~ExtensionsScreen() = default;

void ExtensionsScreen::reload() {
    // A load started before a change must not overwrite the states read after it.
    loads_.start(this, std::nullopt, services_.diagnosisHost(), [this](QLDiagnosisReport report) {
        records_ = std::move(report.records);
        if (report.fetchError) errorMessage_ = std::string(kInventoryFailedPrefix) + *report.fetchError;
        emit changed();
    });
    emit changed();
}

void ExtensionsScreen::applyElection(const QLExtensionRecord& record, Election election) {
    if (!canChangeRows()) return;
    // The state to record comes from a listing the change reads itself, on its worker.
    const bool started = changes_.startRepair(
        [record, election, services = services_](const RepairHooks& hooks) {
            return electionFromListing(record, election, *services.pluginkit, *services.repairTools, *services.defaults,
                                       services.clock, hooks);
        },
        [this, prefix = updateFailedPrefix(record.bundleID)](const RepairOutcome& outcome) {
            finishChange(prefix, outcome);
        });
    if (!started) refuseChange();
}

void ExtensionsScreen::removeRegistration(const QLExtensionRecord& record) {
    if (!canChangeRows() || !record.path) return;
    // The state to record comes from a listing the change reads itself, on its worker.
    const bool started = changes_.startRepair(
        [path = *record.path, services = services_](const RepairHooks& hooks) {
            return unregisterFromListing(path, *services.pluginkit, *services.repairTools, *services.defaults,
                                         services.clock, hooks);
        },
        [this, prefix = unregisterFailedPrefix(*record.path)](const RepairOutcome& outcome) {
            finishChange(prefix, outcome);
        });
    if (!started) refuseChange();
}

void ExtensionsScreen::answerWithoutUndo(bool apply) {
    if (!changes_.answerWithoutUndo(apply)) refuseChange();
}

void ExtensionsScreen::finishChange(std::string_view failurePrefix, const RepairOutcome& outcome) {
    if (outcome.undoSnapshot) changes_.setUndo(outcome.undoSnapshot);
    // After a success too: the change may not survive a relaunch, or the store had to set a
    // damaged file aside, and the user hears of it once. A failure keeps the list as it is.
    if (auto alert = repairAlert(failurePrefix, outcome)) errorMessage_ = std::move(alert);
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
        applyElection(*record, Election::ignore);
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

void ExtensionsScreen::copyToClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

void ExtensionsScreen::undoLastRepair() {
    if (!canUndo()) return;
    // Undoes what is stored when it runs, which another front end may have changed.
    if (!changes_.startUndo(services_, [this](const UndoOutcome& outcome) { finishUndo(outcome); })) refuseChange();
}

void ExtensionsScreen::finishUndo(const UndoOutcome& outcome) {
    UndoEnding ending = undoEnding(outcome);
    if (ending.spent) changes_.setUndo(std::nullopt);
    if (ending.alert) errorMessage_ = std::move(ending.alert);
    // A failed undo keeps the list as it is; otherwise the registry may differ from it.
    if (ending.spent) {
        reload();
        return;
    }
    emit changed();
}

void ExtensionsScreen::dismissError() {
    errorMessage_.reset();
    emit changed();
}

}  // namespace tessamir
