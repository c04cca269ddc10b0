#include "gui/repair/RepairAlert.h"

#include "system/repair/RepairMessages.h"
#include "engine/text/ChangeText.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"

namespace tessamir {

std::optional<std::string> repairAlert(std::string_view failurePrefix, const RepairOutcome& outcome) {
    return repairAlertText(repairMessages(failurePrefix, outcome, FrontEnd::window));
}

UndoEnding undoEnding(const UndoOutcome& outcome) {
    if (outcome.nothingToUndo) return {false, true, std::string(kNothingToUndo)};
    UndoMessages said = undoMessages(outcome.snapshot, outcome.result, FrontEnd::window);
    const bool undone = outcome.result.hasValue();
    return {undone, undone, said.failure ? std::move(said.failure) : std::move(said.restart)};
}

}  // namespace tessamir
