#pragma once

#include <optional>

#include "platform/UserDefaults.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {

// The snapshot slot around one repair: recorded as the newest undo before the first change,
// taken off again when that change fails.
class SnapshotSlot {
public:
    SnapshotSlot(UserDefaults& defaults, QLRepairSnapshot snapshot) : defaults_(defaults), snapshot_(std::move(snapshot)) {}

    // False when the snapshot could not be stored and the repair may not go on without its
    // undo: the outcome is then the refusal, and nothing was changed.
    bool storeBeforeTheFirstElection(RepairOutcome& outcome, bool withoutUndo);

    // Nothing changed: the entry goes, and the one before it is the newest again, unless
    // another process stored a newer repair meanwhile.
    void putBackTheEarlierOne();

    void reportSuccess(RepairOutcome& outcome) const {
        outcome.undoSnapshot = snapshot_;
        outcome.snapshotStored = stored_;
    }

private:
    UserDefaults& defaults_;
    QLRepairSnapshot snapshot_;
    bool stored_ = false;
};

}  // namespace tessamir
