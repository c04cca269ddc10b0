#include "engine/RepairPlan.h"

namespace tessamir {

std::optional<PreferPlan> planPrefer(const std::vector<Claimant>& claimants, std::string_view bundleID) {
    for (const Claimant& claimant : claimants)
        if (claimant.record.bundleID == bundleID) return PreferPlan{claimant.record, peersOf(claimants, bundleID)};
    return std::nullopt;
}

std::vector<ExtensionRecord> peersOf(const std::vector<Claimant>& claimants, std::string_view chosenBundleID) {
    std::vector<ExtensionRecord> peers;
    for (const Claimant& claimant : claimants)
        if (claimant.record.bundleID != chosenBundleID) peers.push_back(claimant.record);
    return peers;
}

}  // namespace tessamir
