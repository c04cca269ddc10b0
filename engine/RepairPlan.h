#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/Claimants.h"
#include "engine/Inventory.h"

namespace tessamir {

// What "prefer" changes: the claimant it elects and the claimants it ignores.
struct PreferPlan {
    QLExtensionRecord chosen;                      // the first claimant with the chosen bundle ID
    std::vector<QLExtensionRecord> peersToIgnore;  // every other bundle ID once, claimant order
    // False when the chosen one's election is kept as it is (an organisation manages it).
    bool electsChosen = true;

    friend bool operator==(const PreferPlan&, const PreferPlan&) = default;
};

// Nothing when no claimant has bundleID.
std::optional<PreferPlan> planPrefer(const std::vector<QLClaimant>& claimants, std::string_view bundleID);

// One record for each bundle ID other than chosenBundleID among the claimants, the first of
// its claimants, in claimant order: elections belong to the identifier, not to a copy.
std::vector<QLExtensionRecord> peersOf(const std::vector<QLClaimant>& claimants, std::string_view chosenBundleID);

}  // namespace tessamir
