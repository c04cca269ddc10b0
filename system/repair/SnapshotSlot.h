#pragma once

#include <optional>

#include "platform/UserDefaults.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {

// The snapshot slot around one repair: stored before the first change, put back when
// that change fails.
class SnapshotSlot {
public:
    SnapshotSlot(UserDefaults& defaults, RepairSnapshot snapshot) : defaults_(defaults), snapshot_(std::move(snapshot)) {}

    // False when the snapshot could not be stored and the repair may not go on without its
    // undo: the outcome is then the refusal, and nothing was changed.
    bool storeBeforeTheFirstElection(RepairOutcome& outcome, bool withoutUndo);

    // Nothing changed: what the slot held before comes back, unless another process stored
    // a newer repair meanwhile.
    void putBackTheEarlierOne();

    void reportSuccess(RepairOutcome& outcome) const {
        outcome.undoSnapshot = snapshot_;
        outcome.snapshotStored = stored_;
    }

private:
    bool isOurs(const PropertyList& value) const;

    UserDefaults& defaults_;
    RepairSnapshot snapshot_;
    std::optional<PropertyList> earlier_;
    bool stored_ = false;
};

}  // namespace tessamir
