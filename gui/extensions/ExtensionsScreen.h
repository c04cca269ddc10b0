#pragma once

// The Extensions screen's state and actions: the inventory as last loaded, whether a load
// runs, the change that Undo would undo, the error to show and the record whose Ignore
// awaits confirmation. Every field changes on the GUI thread only; the inventory is read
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

    // The five fields.
    const std::vector<QLExtensionRecord>& records() const { return records_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QLRepairSnapshot>& undoSnapshot() const { return undoSnapshot_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<QLExtensionRecord>& pendingIgnore() const { return pendingIgnore_; }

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
    void undoLastRepair();
    // The error alert was dismissed.
    void dismissError();

signals:
    void changed();

private:
    void applyLoad(std::uint64_t run, QLDiagnosisReport report);

    Services services_;

    std::vector<QLExtensionRecord> records_;
    bool isLoading_ = false;
    std::optional<QLRepairSnapshot> undoSnapshot_;
    std::optional<std::string> errorMessage_;
    std::optional<QLExtensionRecord> pendingIgnore_;

    std::uint64_t lastRun_ = 0;
    std::unique_ptr<DiagnosisTask> task_;
};

}  // namespace tessamir
