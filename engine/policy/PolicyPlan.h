#pragma once

// What a policy asks of this Mac: the elections to make, the registrations to remove, and
// what it names that is not installed. Worked out from the listing alone, before anything
// runs, so that check and apply agree and a second apply finds nothing to do.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/HostFiles.h"
#include "engine/Inventory.h"
#include "engine/RepairPlan.h"
#include "engine/policy/Policy.h"

namespace tessamir {

// The registrations of the Mac, and who claims a type there.
struct PolicyRegistry {
    std::vector<QLExtensionRecord> records;  // listing order
    // The identifiers of the registrations that claim a file of the type (the type or one of
    // its supertypes), in listing order, each once.
    std::function<std::vector<std::string>(const std::string& type)> claimantsOfType;
};

struct PolicyChange {
    std::string identifier;
    QLRegistrationState from = QLRegistrationState::unmarked;
    Election to = Election::use;
    std::string place;  // where the policy asks for it
    friend bool operator==(const PolicyChange&, const PolicyChange&) = default;
};

struct PolicyPlan {
    std::vector<PolicyChange> changes;       // one per identifier, in the policy's order
    std::vector<std::string> removals;       // registration paths, listing order
    std::vector<std::string> notInstalled;   // identifiers named but not registered (after the removals)
    std::vector<PolicyProblem> contradictions;  // found against this Mac's claimants; nothing runs then
    // Every identifier whose election the policy fixes, installed or not, in the policy's
    // order: what a front end keeps as the organisation manages it.
    std::vector<PolicyElection> fixed;
    bool compliant() const { return changes.empty() && removals.empty(); }
    friend bool operator==(const PolicyPlan&, const PolicyPlan&) = default;
};

// Whether a registration path is an Xcode build's copy.
bool isDerivedDataPath(const std::string& path);

PolicyPlan planPolicy(const Policy& policy, const PolicyRegistry& registry);

// The plan on a host: the claimants of a type found from the bundles' declarations and the
// host's supertypes, read only when the policy prefers something.
PolicyPlan planPolicyOn(const Policy& policy, std::vector<QLExtensionRecord> records, const BundleFiles* bundles,
                        const FileTypes* types);

// The election the plan fixes for the identifier, if any.
std::optional<Election> fixedElection(const PolicyPlan& plan, const std::string& identifier);

// A Prefer beside the organisation's managed elections (PolicyPlan::fixed): each identifier
// whose fixed election differs from the one the Prefer would give it (use for the chosen one,
// ignore for a peer) is left out of the plan and named in `kept`, the chosen one first, then
// the peers in their order.
struct ManagedPrefer {
    PreferPlan plan;
    std::vector<std::string> kept;
};
ManagedPrefer keepManagedElections(PreferPlan plan, const std::vector<PolicyElection>& managed);

// The policy that keeps this Mac as it is: every identifier with an election of its own
// (use or ignore), in listing order.
Policy exportPolicy(const std::vector<QLExtensionRecord>& records);

}  // namespace tessamir
