#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Expected.h"
#include "system/RepairApplicator.h"

namespace tessamir {

// What the screen's alert says after a change, or nothing: the failure with failurePrefix,
// then whether the undo would survive a relaunch and any notice of the defaults store. One
// text for every screen, so the Repair and Extensions screens tell the same story.
std::optional<std::string> repairAlert(std::string_view failurePrefix, const RepairOutcome& outcome);

// The alert after an undo, or nothing: its failure, or after a success whether Quick Look
// may not have been restarted.
std::optional<std::string> undoAlert(const QLRepairSnapshot& snapshot, const Expected<UndoDone>& undone);

}  // namespace tessamir
