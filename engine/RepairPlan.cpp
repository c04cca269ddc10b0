#include "engine/RepairPlan.h"

#include <algorithm>

namespace tessamir {

std::optional<PreferPlan> planPrefer(const std::vector<Claimant>& claimants, std::string_view bundleID) {
    for (const Claimant& claimant : claimants)
        if (claimant.record.bundleID == bundleID) return PreferPlan{claimant.record, peersOf(claimants, bundleID)};
    return std::nullopt;
}

std::vector<ExtensionRecord> peersOf(const std::vector<Claimant>& claimants, std::string_view chosenBundleID) {
    std::vector<ExtensionRecord> peers;
    for (const Claimant& claimant : claimants) {
        const std::string& id = claimant.record.bundleID;
        if (id == chosenBundleID) continue;
        const bool listed = std::any_of(peers.begin(), peers.end(), [&](const ExtensionRecord& p) { return p.bundleID == id; });
        if (!listed) peers.push_back(claimant.record);
    }
    return peers;
}

}  // namespace tessamir
