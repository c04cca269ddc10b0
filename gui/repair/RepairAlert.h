#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Expected.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"

namespace tessamir {

// What the screen's alert says after a change, or nothing: the failure with failurePrefix,
// then whether the undo would survive a relaunch and any notice of the defaults store. One
// text for every screen, so the Repair and Extensions screens tell the same story.
std::optional<std::string> repairAlert(std::string_view failurePrefix, const RepairOutcome& outcome);

// How an undo ends on a screen, the same on every screen.
struct UndoEnding {
    bool undone = false;  // every state is back: show the registry again
    bool spent = false;   // the stored undo is gone (undone, or nothing was stored)
    // "Nothing to undo.", the undo's failure, or after a success whether Quick Look may not
    // have been restarted; nothing when all went well.
    std::optional<std::string> alert;
};
UndoEnding undoEnding(const UndoOutcome& outcome);

}  // namespace tessamir
