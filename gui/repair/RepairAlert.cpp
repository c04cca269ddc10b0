#include "gui/repair/RepairAlert.h"

#include "system/RepairMessages.h"

namespace tessamir {

std::optional<std::string> repairAlert(std::string_view failurePrefix, const RepairOutcome& outcome) {
    return repairAlertText(repairMessages(failurePrefix, outcome, FrontEnd::window));
}

std::optional<std::string> undoAlert(const QLRepairSnapshot& snapshot, const Expected<UndoDone>& undone) {
    UndoMessages said = undoMessages(snapshot, undone, FrontEnd::window);
    return said.failure ? std::move(said.failure) : std::move(said.restart);
}

}  // namespace tessamir
