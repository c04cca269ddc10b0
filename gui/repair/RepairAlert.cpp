#include "gui/repair/RepairAlert.h"

#include "engine/ProductMessages.h"

namespace tessamir {
namespace {

std::optional<std::string> undoStorageNote(const RepairOutcome& outcome) {
    std::string note;
    if (outcome.undoSnapshot && !outcome.snapshotStored)
        note = "The earlier states could not be saved (" +
               outcome.storeProblem.value_or("the defaults file could not be written") +
               "), so \"Undo last repair\" can restore them only until Tessamir quits.";
    if (outcome.storeNotice) note += (note.empty() ? "" : "\n") + *outcome.storeNotice;
    if (note.empty()) return std::nullopt;
    return note;
}

}  // namespace

std::optional<std::string> repairAlert(std::string_view failurePrefix, const RepairOutcome& outcome) {
    const std::optional<std::string> note = undoStorageNote(outcome);
    if (outcome.succeeded()) return note;
    std::string message = repairFailureMessage(failurePrefix, outcome);
    if (note) message += (message.ends_with('\n') ? "" : "\n") + *note;
    return message;
}

std::optional<std::string> undoAlert(const Expected<void>& undone) {
    if (undone) return std::nullopt;
    return std::string(kUndoRepairFailedPrefix) + undone.error().description;
}

}  // namespace tessamir
