#include "engine/RepairPlan.h"

#include <algorithm>

namespace tessamir {

std::optional<PreferPlan> planPrefer(const std::vector<QLClaimant>& claimants, std::string_view bundleID) {
    for (const QLClaimant& claimant : claimants)
        if (claimant.record.bundleID == bundleID) return PreferPlan{claimant.record, peersOf(claimants, bundleID)};
    return std::nullopt;
}

std::vector<QLExtensionRecord> peersOf(const std::vector<QLClaimant>& claimants, std::string_view chosenBundleID) {
    std::vector<QLExtensionRecord> peers;
    for (const QLClaimant& claimant : claimants) {
        const std::string& id = claimant.record.bundleID;
        if (id == chosenBundleID) continue;
        const bool listed = std::any_of(peers.begin(), peers.end(), [&](const QLExtensionRecord& p) { return p.bundleID == id; });
        if (!listed) peers.push_back(claimant.record);
    }
    return peers;
}

}  // namespace tessamir
