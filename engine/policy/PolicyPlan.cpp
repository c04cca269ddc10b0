#include "engine/policy/PolicyPlan.h"

#include "engine/Claimants.h"
#include "engine/ContentTypes.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tessamir {

namespace {

struct Wanted {
    Election election;
    std::string place;
};

// The state of every identifier that stays registered: the election any copy shows (it
// belongs to the identifier, and a superseded copy shows none), else unmarked. A removed
// copy's election stays with its identifier.
// With `only`, just the identifiers in it: a policy names few of many registrations.
std::unordered_map<std::string, QLRegistrationState> statesOf(const std::vector<QLExtensionRecord>& records,
                                                            const std::unordered_set<std::string>& removed,
                                                            const std::unordered_set<std::string>* only = nullptr) {
    const auto named = [&](const QLExtensionRecord& r) { return !only || only->count(r.bundleID); };
    std::unordered_map<std::string, QLRegistrationState> shown;
    for (const QLExtensionRecord& r : records)
        if ((r.state == QLRegistrationState::enabled || r.state == QLRegistrationState::ignored) && named(r))
            shown.insert_or_assign(r.bundleID, r.state);
    std::unordered_map<std::string, QLRegistrationState> states;
    for (const QLExtensionRecord& r : records) {
        if (!named(r) || (r.path && removed.count(*r.path))) continue;
        const auto election = shown.find(r.bundleID);
        states.try_emplace(r.bundleID, election == shown.end() ? QLRegistrationState::unmarked : election->second);
    }
    return states;
}

}  // namespace

bool isDerivedDataPath(const std::string& path) { return path.find("/DerivedData/") != std::string::npos; }

PolicyPlan planPolicy(const Policy& policy, const PolicyRegistry& registry) {
    PolicyPlan plan;
    std::unordered_set<std::string> removed;
    // macOS's own extensions are never removed, wherever they lie.
    if (policy.removeDerivedDataCopies)
        for (const QLExtensionRecord& r : registry.records)
            if (r.path && isDerivedDataPath(*r.path) && !belongsToMacOS(*r.path) && removed.insert(*r.path).second)
                plan.removals.push_back(*r.path);
    // The claimants of each preferred type, then the states of every identifier named.
    std::vector<std::vector<std::string>> peersOfPreference;
    if (registry.claimantsOfType)
        for (const PolicyPreference& p : policy.prefer) peersOfPreference.push_back(registry.claimantsOfType(p.type));
    std::unordered_set<std::string> named;
    for (const PolicyElection& e : policy.elections) named.insert(e.identifier);
    for (const PolicyPreference& p : policy.prefer) named.insert(p.extension);
    for (const std::vector<std::string>& peers : peersOfPreference) named.insert(peers.begin(), peers.end());
    const auto states = statesOf(registry.records, removed, &named);

    std::vector<std::string> order;
    std::unordered_map<std::string, Wanted> wanted;
    auto want = [&](const std::string& identifier, Election election, const std::string& place) {
        const auto [it, fresh] = wanted.try_emplace(identifier, Wanted{election, place});
        if (fresh) {
            order.push_back(identifier);
        } else if (it->second.election != election) {
            plan.contradictions.push_back(
                {it->second.place + " and " + place,
                 "contradict: " + identifier + " is both " + std::string(electionWord(it->second.election)) +
                     " and " + std::string(electionWord(election))});
        }
    };
    for (const PolicyElection& e : policy.elections) want(e.identifier, e.election, policyPlace("/elections", e.identifier));
    for (std::size_t i = 0; i < policy.prefer.size(); ++i)
        want(policy.prefer[i].extension, Election::use, "/prefer/" + std::to_string(i) + "/extension");
    for (std::size_t i = 0; i < peersOfPreference.size(); ++i)
        for (const std::string& peer : peersOfPreference[i])
            if (peer != policy.prefer[i].extension && states.count(peer))
                want(peer, Election::ignore, "/prefer/" + std::to_string(i));

    for (const std::string& identifier : order) {
        plan.fixed.push_back({identifier, wanted.at(identifier).election});
        const auto state = states.find(identifier);
        if (state == states.end()) {
            plan.notInstalled.push_back(identifier);
            continue;
        }
        const Wanted& w = wanted.at(identifier);
        if (electionRestoring(state->second) != w.election)
            plan.changes.push_back({identifier, state->second, w.election, w.place});
    }
    return plan;
}

PolicyPlan planPolicyOn(const Policy& policy, std::vector<QLExtensionRecord> records, const BundleFiles* bundles,
                        const FileTypes* types) {
    SupportedTypesTable table;
    if (!policy.prefer.empty() && bundles) table = buildSupportedTypesTable(records, *bundles);
    PolicyRegistry registry;
    registry.records = std::move(records);
    const std::vector<QLExtensionRecord>& listed = registry.records;
    registry.claimantsOfType = [&](const std::string& type) {
        std::vector<std::string> tree{type};
        if (types)
            for (std::string& super : types->supertypes(type)) tree.push_back(std::move(super));
        std::vector<std::string> ids;
        for (const QLClaimant& claimant : findClaimants(listed, tree, table))
            if (std::find(ids.begin(), ids.end(), claimant.id()) == ids.end()) ids.push_back(claimant.id());
        return ids;
    };
    return planPolicy(policy, registry);
}

std::optional<Election> fixedElection(const PolicyPlan& plan, const std::string& identifier) {
    for (const PolicyElection& e : plan.fixed)
        if (e.identifier == identifier) return e.election;
    return std::nullopt;
}

ManagedPrefer keepManagedElections(PreferPlan plan, const std::vector<PolicyElection>& managed) {
    ManagedPrefer result;
    const auto fixedOtherThan = [&](const std::string& identifier, Election election) {
        for (const PolicyElection& e : managed)
            if (e.identifier == identifier) return e.election != election;
        return false;
    };
    if (fixedOtherThan(plan.chosen.bundleID, Election::use)) {
        plan.electsChosen = false;
        result.kept.push_back(plan.chosen.bundleID);
    }
    std::vector<QLExtensionRecord> peers;
    for (QLExtensionRecord& peer : plan.peersToIgnore) {
        if (fixedOtherThan(peer.bundleID, Election::ignore)) result.kept.push_back(peer.bundleID);
        else peers.push_back(std::move(peer));
    }
    plan.peersToIgnore = std::move(peers);
    result.plan = std::move(plan);
    return result;
}

Policy exportPolicy(const std::vector<QLExtensionRecord>& records) {
    Policy policy;
    const auto states = statesOf(records, {});
    std::unordered_set<std::string> seen;
    for (const QLExtensionRecord& r : records) {
        if (!seen.insert(r.bundleID).second) continue;
        const QLRegistrationState state = states.at(r.bundleID);
        if (state == QLRegistrationState::enabled) policy.elections.push_back({r.bundleID, Election::use});
        if (state == QLRegistrationState::ignored) policy.elections.push_back({r.bundleID, Election::ignore});
    }
    return policy;
}

}  // namespace tessamir
