#pragma once

// The Extensions screen's state and actions: the inventory as last loaded, whether a load
// runs, the change that Undo would undo (as the store holds it), the error to show, the
// record whose Ignore (or the removal of whose registration) awaits confirmation, and the
// change under way. Every field changes on the GUI thread only; the inventory is read and
// every change runs on a worker, handed back by a queued call, and only the most recently
// started load may replace the list.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/changes/LatestRun.h"
#include "engine/DiagnosisTask.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "system/HostServices.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"
#include "gui/changes/ScreenChanges.h"
#include "engine/text/ChangeTitle.h"

namespace tessamir {

class ExtensionsScreen : public QObject {
    Q_OBJECT
public:
    // changeDoneFeedback: how long the status line says what a change did.
    explicit ExtensionsScreen(Services services, QObject* parent = nullptr,
                              std::chrono::milliseconds changeDoneFeedback =
                                  std::chrono::milliseconds(kChangeDoneFeedbackMilliseconds));
    ~ExtensionsScreen() override;

    // What the screen shows: the records, whether they load, the undo, the error, and the
    // Ignore and the removal that await confirmation.
    const std::vector<QLExtensionRecord>& records() const { return records_; }
    bool isLoading() const { return loads_.isRunning(); }
    // The undo the store holds, as last read: the one truth for every screen.
    const std::optional<QLRepairSnapshot>& undoSnapshot() const { return changes_.undo(); }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // What the organisation's managed policy fixes, as read with the inventory shown.
    const std::vector<PolicyElection>& managedElections() const { return loads_.managed(); }
    const std::optional<QLExtensionRecord>& pendingIgnore() const { return pendingIgnore_; }
    const std::optional<QLExtensionRecord>& pendingUnregister() const { return pendingUnregister_; }

    // A change refused because its undo cannot be stored asks whether to apply it anyway:
    // why the undo could not be stored, while the question waits.
    const std::optional<std::string>& withoutUndoReason() const { return changes_.withoutUndoReason(); }
    // The answer: apply runs the same change without its undo; otherwise nothing changes.
    void answerWithoutUndo(bool apply);
    // What the last change that went through did, for a while ("Using … Undo with ⌘Z.").
    const std::optional<std::string>& doneFeedback() const { return changes_.doneFeedback(); }

    // A change of this screen runs, and its current step.
    bool isChanging() const { return changes_.ownChangeRuns(); }
    const std::optional<std::string>& changeStep() const { return changes_.step(); }

    // While this screen's change runs no row's button, Undo nor Refresh may start another;
    // while another screen's runs, Undo and Refresh wait for it.
    bool canUndo() const { return undoSnapshot().has_value() && !changes_.anyChangeRuns(); }
    bool canRefresh() const { return !isLoading() && !changes_.anyChangeRuns(); }
    bool canChangeRows() const { return !isChanging(); }
    bool waitsForChange() const { return changes_.anyChangeRuns(); }

    // Starts a load of the inventory; one still running is dropped, its result never shown.
    void reload();
    // "Use" or "Default" on a row: the election applied to the record as the row showed it.
    void applyElection(const QLExtensionRecord& record, Election election);
    // "Ignore" on a row: asks for confirmation first.
    void requestIgnore(const QLExtensionRecord& record);
    // The confirmation's two answers (closing it any other way is a cancel).
    void confirmIgnore();
    void cancelIgnore();
    // "Remove registration…" on a stale row: asks for confirmation first; then removes the
    // registration of the record's path, undoable like every change.
    void requestUnregister(const QLExtensionRecord& record);
    void confirmUnregister();
    void cancelUnregister();
    void removeRegistration(const QLExtensionRecord& record);
    // "Show in Finder": the folder holding the record's bundle, through the workspace.
    void showInFinder(const QLExtensionRecord& record);
    // "Copy Bundle Identifier", "Copy Path": the text, exactly, alone on the clipboard.
    void copyToClipboard(const std::string& text);
    void undoLastRepair();
    // The error alert was dismissed.
    void dismissError();
    // Reads the stored undo again (the screen was shown; another process may have changed it).
    void rereadUndo() { changes_.rereadUndo(); }
    bool isReadingUndo() const { return changes_.isReadingUndo(); }

signals:
    void changed();

private:
    // After a change: keeps what Undo would undo, raises the alert, reloads after a change.
    void finishChange(std::string_view failurePrefix, const RepairOutcome& outcome);
    void finishUndo(const UndoOutcome& outcome);
    void refuseChange();

    Services services_;

    std::vector<QLExtensionRecord> records_;
    std::optional<std::string> errorMessage_;
    std::optional<QLExtensionRecord> pendingIgnore_;
    std::optional<QLExtensionRecord> pendingUnregister_;

    LatestDiagnosis loads_;
    ScreenChanges changes_;  // last: gone first, so that no finish runs on a half-destroyed screen
};

}  // namespace tessamir
