#pragma once

// The Extensions screen's state and actions: the inventory as last loaded, whether a load
// runs, the change that Undo would undo, the error to show and the record whose Ignore (or
// the removal of whose registration) awaits confirmation. Every field changes on the GUI thread only; the inventory is read
// on a worker and handed back by a queued call, and only the most recently started load
// may replace the list.

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/Core.h"

namespace tessamir {

class ExtensionsScreen : public QObject {
    Q_OBJECT
public:
    explicit ExtensionsScreen(Services services, QObject* parent = nullptr);
    ~ExtensionsScreen() override;

    // The fields (the five of the screen, and the removal awaiting confirmation).
    const std::vector<QLExtensionRecord>& records() const { return records_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QLRepairSnapshot>& undoSnapshot() const { return undoSnapshot_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<QLExtensionRecord>& pendingIgnore() const { return pendingIgnore_; }
    const std::optional<QLExtensionRecord>& pendingUnregister() const { return pendingUnregister_; }

    bool canUndo() const { return undoSnapshot_.has_value(); }
    bool canRefresh() const { return !isLoading_; }

    // Starts a load of the inventory; one still running is dropped, its result never shown.
    void reload();
    // "Use" or "Default" on a row: the election word applied to the record as the row showed it.
    void applyElection(const QLExtensionRecord& record, const std::string& electionWord);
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
    void undoLastRepair();
    // The error alert was dismissed.
    void dismissError();

signals:
    void changed();

private:
    void applyLoad(std::uint64_t run, QLDiagnosisReport report);
    // After a change: keeps what Undo would undo, raises the alert, reloads after a success.
    void finishChange(std::string_view failurePrefix, const RepairOutcome& outcome);

    Services services_;

    std::vector<QLExtensionRecord> records_;
    bool isLoading_ = false;
    std::optional<QLRepairSnapshot> undoSnapshot_;
    std::optional<std::string> errorMessage_;
    std::optional<QLExtensionRecord> pendingIgnore_;
    std::optional<QLExtensionRecord> pendingUnregister_;

    std::uint64_t lastRun_ = 0;
    std::unique_ptr<DiagnosisTask> task_;
};

}  // namespace tessamir
