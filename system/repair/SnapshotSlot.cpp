#include "system/repair/SnapshotSlot.h"

#include "system/repair/RepairHistory.h"
#include "system/repair/StoreNotices.h"

namespace tessamir {

void SnapshotSlot::storeBeforeTheFirstElection(RepairOutcome& outcome) {
    StoreNoticeCapture notices;
    const Expected<void> stored = recordChange(defaults_, snapshot_);
    outcome.storeNotice = notices.take();
    stored_ = stored.hasValue();
    if (!stored) outcome.storeProblem = stored.error().description;
}

void SnapshotSlot::putBackTheEarlierOne() {
    if (stored_) takeOffHistory(defaults_, snapshot_);
}

}  // namespace tessamir
