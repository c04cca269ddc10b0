#include "system/repair/RepairApplicator.h"

#include <algorithm>
#include <map>

#include "engine/BundleIdentifier.h"
#include "system/process/ProcessRunner.h"
#include "engine/text/ChangeText.h"
#include "system/repair/RepairHistory.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/SnapshotSlot.h"
#include "system/repair/Unregister.h"

namespace tessamir {
namespace {

std::map<std::string, QLRegistrationState> statesBeforePrefer(const PreferPlan& plan,
                                                              const std::vector<QLExtensionRecord>& allRegistrations) {
    auto affected = [&](const std::string& id) {
        if (id == plan.chosen.bundleID) return true;
        for (const QLExtensionRecord& peer : plan.peersToIgnore)
            if (peer.bundleID == id) return true;
        return false;
    };
    std::map<std::string, QLRegistrationState> states;
    // What the registry lists wins, by the listed-state rule: elections belong to the
    // identifier, and a copy without a mark (a superseded one shows "=") must not erase the
    // election another copy shows, or undo would drop it.
    for (const QLExtensionRecord& registration : allRegistrations)
        if (affected(registration.bundleID) && !states.contains(registration.bundleID))
            states.emplace(registration.bundleID, *listedState(allRegistrations, registration.bundleID));
    // emplace keeps an entry that is already there.
    states.emplace(plan.chosen.bundleID, electionStateOf(plan.chosen.state));
    for (const QLExtensionRecord& peer : plan.peersToIgnore) states.emplace(peer.bundleID, electionStateOf(peer.state));
    return states;
}

// One step of a change: an election, or with a removalPath the removal of that registration.
struct ElectionChange {
    Election election;
    std::string bundleID;
    std::string removalPath = {};
};

ChangeKind changeKindOf(Election election) {
    switch (election) {
        case Election::use: return ChangeKind::use;
        case Election::ignore: return ChangeKind::ignore;
        case Election::byDefault: return ChangeKind::byDefault;
    }
    return ChangeKind::use;
}

bool stopRequested(const RepairHooks& hooks) { return hooks.stopRequested && hooks.stopRequested(); }

void tellStep(const RepairHooks& hooks, RepairStep::Kind kind, const ElectionChange& change, std::size_t number,
              std::size_t count) {
    if (hooks.onStep) hooks.onStep(RepairStep{.kind = kind, .election = change.election, .bundleID = change.bundleID,
                                              .path = change.removalPath, .number = number, .count = count});
}

Error stoppedError() { return Error{"RepairApplicator", 0, std::string(kChangeStopped)}; }

// The restart, unless a stop came first; why Quick Look may not have been restarted.
std::optional<Error> restartUnlessStopped(RepairTools& tools, const RepairHooks& hooks) {
    if (stopRequested(hooks)) return std::nullopt;
    tellStep(hooks, RepairStep::Kind::restart, {}, 0, 0);
    return tools.restartQuickLook();
}

// Runs the steps in order and restarts Quick Look after the last one.
RepairOutcome applyElections(const std::vector<ElectionChange>& elections, QLRepairSnapshot snapshot, RepairTools& tools,
                             UserDefaults& defaults, const RepairHooks& hooks) {
    RepairOutcome outcome;
    SnapshotSlot slot(defaults, std::move(snapshot));
    if (!slot.storeBeforeTheFirstElection(outcome, hooks.withoutUndo)) return outcome;
    for (std::size_t i = 0; i < elections.size(); ++i) {
        Expected<void> changed = stoppedError();
        const ElectionChange& step = elections[i];
        if (!stopRequested(hooks)) {
            const bool removal = !step.removalPath.empty();
            tellStep(hooks, removal ? RepairStep::Kind::removal : RepairStep::Kind::election, step, i + 1,
                     elections.size());
            changed = removal ? tools.removeRegistration(step.removalPath) : tools.setElection(step.election, step.bundleID);
        }
        if (changed) continue;
        outcome.failure = changed.error();
        // An election stopped half-way may have taken effect: only one that ended by itself
        // without effect, as the first, leaves everything as it was.
        if (i == 0 && !wasStoppedBeforeItsEnd(*outcome.failure)) {
            slot.putBackTheEarlierOne();
            outcome.storeProblem.reset();
            return outcome;
        }
        outcome.partiallyApplied = true;
        slot.reportSuccess(outcome);
        return outcome;
    }
    outcome.restartProblem = restartUnlessStopped(tools, hooks);
    slot.reportSuccess(outcome);
    return outcome;
}

}  // namespace

std::string repairFailureMessage(std::string_view prefix, const RepairOutcome& outcome) {
    std::string message(prefix);
    if (outcome.failure) message += outcome.failure->description;
    if (outcome.partiallyApplied) {
        if (message.empty() || message.back() != '\n') message += '\n';
        message += kPartialRepairNote;
    }
    return message;
}

RepairOutcome applyPrefer(const PreferPlan& plan, const std::vector<QLExtensionRecord>& allRegistrations,
                          RepairTools& tools, UserDefaults& defaults, const Clock& now, const RepairHooks& hooks) {
    QLRepairSnapshot snapshot;
    snapshot.states = statesBeforePrefer(plan, allRegistrations);
    snapshot.createdAt = now();
    snapshot.label = {ChangeKind::prefer, plan.chosen.bundleID, hooks.diagnosedFile, hooks.madeBy,
                      plan.chosen.appName.value_or(std::string())};

    // The peers go first, so that the chosen one is never elected while a rival is still in use.
    std::vector<ElectionChange> elections;
    for (const QLExtensionRecord& peer : plan.peersToIgnore) elections.push_back({Election::ignore, peer.bundleID});
    if (plan.electsChosen) elections.push_back({Election::use, plan.chosen.bundleID});
    return applyElections(elections, std::move(snapshot), tools, defaults, hooks);
}

RepairOutcome applyElection(const QLExtensionRecord& registration, Election election,
                            RepairTools& tools, UserDefaults& defaults, const Clock& now,
                            const RepairHooks& hooks) {
    QLRepairSnapshot snapshot;
    snapshot.createdAt = now();
    snapshot.states[registration.bundleID] = electionStateOf(registration.state);
    snapshot.label = {changeKindOf(election), registration.bundleID, {}, hooks.madeBy,
                      registration.appName.value_or(std::string())};
    return applyElections({{election, registration.bundleID}}, std::move(snapshot), tools, defaults, hooks);
}

RepairOutcome applyPolicyChange(const PolicyPlan& plan, const std::string& name,
                                const std::vector<QLExtensionRecord>& allRegistrations, RepairTools& tools,
                                UserDefaults& defaults, const Clock& now, const RepairHooks& hooks) {
    QLRepairSnapshot snapshot;
    snapshot.createdAt = now();
    snapshot.label = {ChangeKind::policy, name, {}, hooks.madeBy};
    const auto record = [&](const std::string& bundleID, QLRegistrationState fallback) {
        snapshot.states.emplace(bundleID, listedState(allRegistrations, bundleID).value_or(electionStateOf(fallback)));
    };
    std::vector<ElectionChange> steps;
    for (const std::string& path : plan.removals) {
        // A path that could be read as an option, or one of macOS's own, never reaches the tool.
        if (!isBundlePathForTool(path) || belongsToMacOS(path)) continue;
        const std::optional<QLExtensionRecord> removed = registrationAtPath(allRegistrations, path);
        if (!removed) continue;
        record(removed->bundleID, removed->state);
        snapshot.registrations.push_back(path);
        steps.push_back({Election::byDefault, removed->bundleID, path});
    }
    for (const bool ignores : {true, false})
        for (const PolicyChange& change : plan.changes) {
            if ((change.to == Election::ignore) != ignores) continue;
            record(change.identifier, change.from);
            steps.push_back({change.to, change.identifier});
        }
    return applyElections(steps, std::move(snapshot), tools, defaults, hooks);
}

Expected<UndoDone> undoRepair(const QLRepairSnapshot& snapshot, RepairTools& tools, UserDefaults& defaults,
                              const RepairHooks& hooks, ExtensionListing* listing) {
    UndoDone done;
    if (Expected<void> added = addBackRegistrations(snapshot, tools, done.skipped); !added) return added.error();
    // Read after the add-backs: an identifier only a removed copy held is listed again.
    std::optional<std::vector<QLExtensionRecord>> listed;
    if (listing) {
        if (Expected<std::string> output = listing->listPreviewExtensions()) listed = parsePluginkitOutput(*output);
    }  // unread, every election is tried and the tool says what is gone
    const auto skip = [&](const std::string& bundleID, UndoSkip::Reason reason, std::string detail = {}) {
        done.skipped.push_back(UndoSkip{false, bundleID, reason, std::move(detail)});
    };
    std::size_t number = 0;
    for (const auto& entry : snapshot.states) {
        const std::string& bundleID = entry.first;
        const QLRegistrationState state = entry.second;
        ++number;
        if (!isValidBundleIdentifier(bundleID)) {
            skip(bundleID, UndoSkip::Reason::notAnIdentifier);
            continue;
        }
        if (listed && std::none_of(listed->begin(), listed->end(),
                                   [&](const QLExtensionRecord& r) { return r.bundleID == bundleID; })) {
            skip(bundleID, UndoSkip::Reason::notRegistered);
            continue;
        }
        if (stopRequested(hooks)) return stoppedError();
        const ElectionChange change{electionRestoring(state), bundleID};
        tellStep(hooks, RepairStep::Kind::election, change, number, snapshot.states.size());
        Expected<void> restored = tools.setElection(change.election, change.bundleID);
        if (restored) continue;
        if (!isRefusal(restored.error())) return restored.error();
        skip(bundleID, UndoSkip::Reason::toolFailed, restored.error().description);
    }
    // Every state that can come back is back: the snapshot is done with even when the
    // restart is left out.
    done.restartProblem = restartUnlessStopped(tools, hooks);
    takeOffHistory(defaults, snapshot);
    return done;
}

bool isRefusal(const Error& error) {
    return error.domain == std::string_view("RepairApplicator") && !wasStoppedBeforeItsEnd(error);
}

}  // namespace tessamir
