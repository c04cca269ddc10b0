#include "system/repair/SnapshotSlot.h"

#include "system/repair/RepairMessages.h"
#include "system/repair/StoreNotices.h"

namespace tessamir {

bool SnapshotSlot::storeBeforeTheFirstElection(RepairOutcome& outcome, bool withoutUndo) {
    try {
        earlier_ = defaults_.value(kLastRepairSnapshotKey);
    } catch (const std::exception&) {
    }
    StoreNoticeCapture notices;
    const Expected<void> stored = storeLastSnapshot(defaults_, snapshot_);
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
    if (!stored_) return;
    try {
        if (!earlier_) {
            (void)defaults_.removeIf(kLastRepairSnapshotKey, [&](const PropertyList& value) { return isOurs(value); });
            return;
        }
        const std::optional<PropertyList> current = defaults_.value(kLastRepairSnapshotKey);
        if (current && isOurs(*current)) (void)defaults_.setValue(kLastRepairSnapshotKey, *earlier_);
    } catch (const std::exception&) {
    }
}

bool SnapshotSlot::isOurs(const PropertyList& value) const {
    const PropertyListData* bytes = value.asData();
    return bytes && decodeSnapshot(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())) == snapshot_;
}

}  // namespace tessamir
