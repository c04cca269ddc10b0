#pragma once

// The Repair screen's state and actions: one file, its diagnosis, the selected claimant, the
// repair that Undo would undo, and the feedback of the last copy. Every field changes on the
// GUI thread only; the diagnosis runs on a worker and hands its report back by a queued call.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/Core.h"

namespace tessamir {

struct RepairTimings {
    // How long "Copy report" reads "Copied!" after a press.
    std::chrono::milliseconds copiedFeedback{1500};
};

class RepairScreen : public QObject {
    Q_OBJECT
public:
    using Timings = RepairTimings;

    explicit RepairScreen(Services services, Timings timings = {}, QObject* parent = nullptr);
    ~RepairScreen() override;

    // The nine fields.
    const std::optional<std::string>& fileURL() const { return fileURL_; }
    const std::optional<QLDiagnosisReport>& report() const { return report_; }
    bool isDiagnosing() const { return isDiagnosing_; }
    bool isDropTargeted() const { return isDropTargeted_; }
    const std::optional<std::string>& selectedClaimantID() const { return selectedClaimantID_; }
    bool showPreferSheet() const { return showPreferSheet_; }
    const std::optional<QLRepairSnapshot>& undoSnapshot() const { return undoSnapshot_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    bool copiedFeedback() const { return copiedFeedback_; }

    // The first claimant of the report with the selected bundle ID.
    std::optional<QLClaimant> selectedClaimant() const;
    // The records of the report's claimants whose bundle ID differs from chosenBundleID.
    std::vector<QLExtensionRecord> peersOf(const std::string& chosenBundleID) const;

    // The enabled rules of the action bar, in its order.
    bool canPrefer() const { return selectedClaimant().has_value(); }
    bool canUndo() const { return undoSnapshot_.has_value(); }
    bool canRefresh() const { return !isDiagnosing_; }
    bool canCopyReport() const { return report_.has_value(); }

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

signals:
    void changed();

private:
    void apply(std::uint64_t run, QLDiagnosisReport report);
    void runPreferRepair(const QLClaimant& chosen, std::vector<QLExtensionRecord> peers);

    Services services_;
    Timings timings_;

    std::optional<std::string> fileURL_;
    std::optional<QLDiagnosisReport> report_;
    bool isDiagnosing_ = false;
    bool isDropTargeted_ = false;
    std::optional<std::string> selectedClaimantID_;
    bool showPreferSheet_ = false;
    std::optional<QLRepairSnapshot> undoSnapshot_;
    std::optional<std::string> errorMessage_;
    bool copiedFeedback_ = false;

    std::uint64_t lastRun_ = 0;
    std::unique_ptr<DiagnosisTask> task_;
};

}  // namespace tessamir
