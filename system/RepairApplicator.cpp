#include "system/RepairApplicator.h"

#include <map>
#include <string_view>

#include "system/ProcessRunner.h"

namespace tessamir {
namespace {

std::map<std::string, QLRegistrationState> statesBeforePrefer(const QLExtensionRecord& chosen,
                                                              const std::vector<QLExtensionRecord>& peers,
                                                              const std::vector<QLExtensionRecord>& allRegistrations) {
    auto affected = [&](const std::string& id) {
        if (id == chosen.bundleID) return true;
        for (const QLExtensionRecord& peer : peers)
            if (peer.bundleID == id) return true;
        return false;
    };
    std::map<std::string, QLRegistrationState> states;
    // What the registry lists wins; a later copy of an identifier overwrites an earlier one.
    // Elections belong to the identifier, and a copy listed without a mark (a superseded copy
    // shows "=") does not show it: such a copy must not erase the election another copy
    // shows, or undo would drop it.
    for (const QLExtensionRecord& registration : allRegistrations) {
        if (!affected(registration.bundleID)) continue;
        const auto [entry, added] = states.try_emplace(registration.bundleID, registration.state);
        if (!added && registration.state != QLRegistrationState::unmarked) entry->second = registration.state;
    }
    // emplace keeps an entry that is already there.
    states.emplace(chosen.bundleID, chosen.state);
    for (const QLExtensionRecord& peer : peers) states.emplace(peer.bundleID, peer.state);
    return states;
}

}  // namespace

void restartQuickLook(const SystemRoot& root) {
    // Both are best effort: killall exits non-zero when no service is running, which is
    // normal, and a failed cache reset only means the change shows a little later.
    (void)runChecked(root.killall(), {"quicklookd", "QuickLookUIService"});
    (void)runChecked(root.qlmanage(), {"-r", "cache"});
}

Expected<QLRepairSnapshot> applyPrefer(const QLExtensionRecord& chosen, const std::vector<QLExtensionRecord>& peers,
                                       const std::vector<QLExtensionRecord>& allRegistrations,
                                       PlugInKitExecuting& executor, UserDefaults& defaults, const SystemRoot& root,
                                       const Clock& now) {
    QLRepairSnapshot snapshot;
    snapshot.states = statesBeforePrefer(chosen, peers, allRegistrations);
    snapshot.createdAt = now();

    // The peers go first, so that the chosen one is never elected while a rival is still in use.
    for (const QLExtensionRecord& peer : peers) {
        Expected<void> ignored = executor.setElection(std::string(kElectionIgnore), peer.bundleID);
        if (!ignored) return ignored.error();
    }
    Expected<void> elected = executor.setElection(std::string(kElectionUse), chosen.bundleID);
    if (!elected) return elected.error();

    restartQuickLook(root);
    saveLastSnapshot(defaults, snapshot);
    return snapshot;
}

Expected<QLRepairSnapshot> applyElection(const QLExtensionRecord& registration, const std::string& electionWord,
                                         PlugInKitExecuting& executor, UserDefaults& defaults, const SystemRoot& root,
                                         const Clock& now) {
    QLRepairSnapshot snapshot;
    snapshot.createdAt = now();
    snapshot.states[registration.bundleID] = registration.state;

    Expected<void> changed = executor.setElection(electionWord, registration.bundleID);
    if (!changed) return changed.error();

    restartQuickLook(root);
    saveLastSnapshot(defaults, snapshot);
    return snapshot;
}

Expected<void> undoRepair(const QLRepairSnapshot& snapshot, PlugInKitExecuting& executor, UserDefaults& defaults,
                          const SystemRoot& root) {
    for (const auto& [bundleID, state] : snapshot.states) {
        Expected<void> restored = executor.setElection(std::string(electionWord(state)), bundleID);
        if (!restored) return restored.error();
    }
    restartQuickLook(root);
    clearLastSnapshot(defaults, snapshot);
    return {};
}

}  // namespace tessamir
