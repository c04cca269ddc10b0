#pragma once

// The Repair screen's state and actions: one file, its diagnosis, the selected claimant, the
// repair that Undo would undo (as the store holds it), the feedback of the last copy, and the
// change under way. Every field changes on the GUI thread only; a diagnosis, a repair and an
// undo each run on a worker and hand their result back by a queued call.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/changes/LatestRun.h"
#include "engine/DiagnosisTask.h"
#include "engine/Inventory.h"
#include "engine/RepairPlan.h"
#include "engine/policy/PolicyPlan.h"
#include "system/HostServices.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"
#include "gui/changes/ScreenChanges.h"
#include "engine/text/ChangeTitle.h"

namespace tessamir {

struct RepairTimings {
    // How long "Copy report" reads "Copied!" after a press.
    std::chrono::milliseconds copiedFeedback{1500};
    // How long the status line says what a change did.
    std::chrono::milliseconds changeDoneFeedback{kChangeDoneFeedbackMilliseconds};
};

class RepairScreen : public QObject {
    Q_OBJECT
public:
    using Timings = RepairTimings;

    explicit RepairScreen(Services services, Timings timings = {}, QObject* parent = nullptr);
    ~RepairScreen() override;

    // What the screen shows: the file and its report, whether a diagnosis runs, the drop
    // target, the selected claimant and its sheet, the undo, the error and the copy feedback.
    const std::optional<std::string>& fileURL() const { return fileURL_; }
    const std::optional<QLDiagnosisReport>& report() const { return report_; }
    // Counts the reports that arrived: a view lays the report out again only when it changes.
    std::uint64_t reportNumber() const { return reportNumber_; }
    bool isDiagnosing() const { return diagnoses_.isRunning(); }
    bool isDropTargeted() const { return isDropTargeted_; }
    const std::optional<std::string>& selectedClaimantID() const { return selectedClaimantID_; }
    bool showPreferSheet() const { return showPreferSheet_; }
    // The undo the store holds, as last read: the one truth for every screen.
    const std::optional<QLRepairSnapshot>& undoSnapshot() const { return changes_.undo(); }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    bool copiedFeedback() const { return copiedFeedback_; }

    // The first claimant of the report with the selected bundle ID.
    std::optional<QLClaimant> selectedClaimant() const;
    // The records of the report's claimants whose bundle ID differs from chosenBundleID.
    std::vector<QLExtensionRecord> peersOf(const std::string& chosenBundleID) const;
    // What a Prefer of chosen changes: its peers, less what the organisation's managed
    // policy keeps as it is (named in `kept`), as read with the report shown.
    ManagedPrefer preferPlanFor(const QLClaimant& chosen) const;
    // After a Prefer that kept managed elections: which, until the next file or change.
    const std::optional<std::string>& keptNotice() const { return keptNotice_; }

    // A repair refused because its undo cannot be stored asks whether to apply it anyway:
    // why the undo could not be stored, while the question waits.
    const std::optional<std::string>& withoutUndoReason() const { return changes_.withoutUndoReason(); }
    // The answer: apply runs the same repair without its undo; otherwise nothing changes.
    void answerWithoutUndo(bool apply);
    // What the last change that went through did, for a while ("Preferred … Undo with ⌘Z.").
    const std::optional<std::string>& doneFeedback() const { return changes_.doneFeedback(); }

    // A repair or undo of this screen runs, and its current step ("Ignoring … (2 of 4)…").
    bool isChanging() const { return changes_.ownChangeRuns(); }
    const std::optional<std::string>& changeStep() const { return changes_.step(); }
    // A change of any screen sharing this one's runner runs (this screen may not know yet).
    bool waitsForChange() const { return changes_.anyChangeRuns(); }

    // The enabled rules of the action bar, in its order. While this screen's change runs
    // nothing may start another; while another screen's runs, Undo and Refresh wait for it.
    bool canPrefer() const { return selectedClaimant().has_value() && !isChanging(); }
    bool canUndo() const { return undoSnapshot().has_value() && !changes_.anyChangeRuns(); }
    bool canRefresh() const { return !isDiagnosing() && !changes_.anyChangeRuns(); }
    bool canCopyReport() const { return report_.has_value(); }
    // A drop or "Choose File…".
    bool canTakeFile() const { return !isChanging(); }

    // A file dropped or chosen: it becomes the file, the selection is cleared, and it is diagnosed.
    void takeFile(const std::string& path);
    // Diagnoses path in the background; the newest run's report replaces the shown one.
    void startDiagnosis(const std::string& path);
    void setDropTargeted(bool targeted);
    void selectClaimant(std::optional<std::string> bundleID);

    // "Prefer this handler…": opens the sheet when a claimant is selected.
    void requestPrefer();
    // The sheet's two answers. confirmPrefer gets the claimant the sheet was built for.
    void cancelPrefer();
    void confirmPrefer(const QLClaimant& chosen);
    void undoLastRepair();
    void refresh();
    void openSystemSettings();
    void copyReport();
    // The error alert was dismissed.
    void dismissError();
    // Reads the stored undo again (the screen was shown; another process may have changed it).
    void rereadUndo() { changes_.rereadUndo(); }
    bool isReadingUndo() const { return changes_.isReadingUndo(); }

signals:
    void changed();

private:
    void runPreferRepair(const ManagedPrefer& plan);
    void finishRepair(const RepairOutcome& outcome, const std::vector<std::string>& kept);
    void finishUndo(const UndoOutcome& outcome);
    void refuseChange();

    Services services_;
    Timings timings_;

    std::optional<std::string> fileURL_;
    std::optional<QLDiagnosisReport> report_;
    std::uint64_t reportNumber_ = 0;
    bool isDropTargeted_ = false;
    std::optional<std::string> selectedClaimantID_;
    bool showPreferSheet_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> keptNotice_;
    bool copiedFeedback_ = false;

    LatestDiagnosis diagnoses_;
    ScreenChanges changes_;  // last: gone first, so that no finish runs on a half-destroyed screen
};

}  // namespace tessamir
