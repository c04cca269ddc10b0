#include "system/repair/SnapshotSlot.h"

#include "system/repair/RepairHistory.h"
#include "system/repair/RepairMessages.h"
#include "system/repair/StoreNotices.h"

namespace tessamir {

bool SnapshotSlot::storeBeforeTheFirstElection(RepairOutcome& outcome, bool withoutUndo) {
    StoreNoticeCapture notices;
    const Expected<void> stored = recordChange(defaults_, snapshot_);
    outcome.storeNotice = notices.take();
    stored_ = stored.hasValue();
    if (stored) return true;
    outcome.storeProblem = stored.error().description;
    if (withoutUndo) return true;
    outcome.refusedWithoutUndo = true;
    outcome.failure = Error{"RepairApplicator", 0, undoNotSavedMessage(*outcome.storeProblem)};
    return false;
}

void SnapshotSlot::putBackTheEarlierOne() {
    if (stored_) takeOffHistory(defaults_, snapshot_);
}

}  // namespace tessamir
