#include "system/repair/ListedRepairs.h"

#include "engine/text/ChangeText.h"
#include "engine/Inventory.h"
#include "engine/policy/PolicyText.h"
#include "system/repair/RepairMessages.h"
#include "system/repair/StoreNotices.h"
#include "system/repair/Unregister.h"
#include "system/repair/UnregisterText.h"

namespace tessamir {
namespace {

// The registrations as listed now; a failure carried as the repair's outcome.
Expected<std::vector<QLExtensionRecord>> listNow(ExtensionListing& listing, const RepairHooks& hooks) {
    if (hooks.stopRequested && hooks.stopRequested()) return Error{"RepairApplicator", 0, std::string(kChangeStopped)};
    if (hooks.onStep) hooks.onStep(RepairStep{.kind = RepairStep::Kind::reading});
    return listedRegistrations(listing);
}

UndoOutcome undoUnderCapture(const std::optional<QLRepairSnapshot>& fallback, ExtensionListing& listing,
                             RepairTools& tools, UserDefaults& defaults, const RepairHooks& hooks);

RepairOutcome failedBeforeAnyChange(Error error) {
    RepairOutcome outcome;
    outcome.failure = std::move(error);
    return outcome;
}

// The change lock; none when its file cannot be made and the change goes on without an undo
// (which could not be stored beside it either). A lock that another change holds is always
// waited for.
Expected<std::optional<ChangeLock>> takeTurn(const UserDefaults& defaults, const RepairHooks& hooks) {
    Expected<ChangeLock> lock = ChangeLock::take(changeLockFile(defaults), hooks.turn, hooks.stopRequested);
    if (lock) return std::optional<ChangeLock>(std::move(*lock));
    if (hooks.withoutUndo && !isChangeLockBusy(lock.error())) return std::optional<ChangeLock>();
    return lock.error();
}

// A change that could not take its turn. A lock file that cannot be made (rather than one
// another change holds) leaves no place for the undo either: the change is refused as one
// whose undo cannot be stored, which the user may override.
RepairOutcome failedToTakeTurn(const Error& error) {
    if (isChangeLockBusy(error)) return failedBeforeAnyChange(error);
    RepairOutcome outcome;
    outcome.refusedWithoutUndo = true;
    outcome.storeProblem = error.description;
    outcome.failure = Error{"RepairApplicator", 0, undoNotSavedMessage(error.description)};
    return outcome;
}

}  // namespace

Expected<std::vector<QLExtensionRecord>> listedRegistrations(ExtensionListing& listing) {
    Expected<std::string> output = listing.listPreviewExtensions();
    if (!output) return output.error();
    return parsePluginkitOutput(*output);
}

std::optional<QLRegistrationState> listedState(const std::vector<QLExtensionRecord>& records,
                                               const std::string& bundleID) {
    // A superseded copy shows no election; the identifier's is what another copy shows.
    std::optional<QLRegistrationState> state;
    for (const QLExtensionRecord& record : records) {
        if (record.bundleID != bundleID) continue;
        const bool elected = record.state == QLRegistrationState::enabled || record.state == QLRegistrationState::ignored;
        if (!state || elected) state = elected ? record.state : QLRegistrationState::unmarked;
    }
    return state;
}

RepairOutcome preferFromListing(const PreferPlan& plan, ExtensionListing& listing, RepairTools& tools,
                                UserDefaults& defaults, const Clock& clock, const RepairHooks& hooks) {
    const Expected<std::optional<ChangeLock>> turn = takeTurn(defaults, hooks);
    if (!turn) return failedToTakeTurn(turn.error());
    Expected<std::vector<QLExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    return applyPrefer(plan, *now, tools, defaults, clock, hooks);
}

RepairOutcome electionFromListing(const QLExtensionRecord& registration, Election election,
                                  ExtensionListing& listing, RepairTools& tools, UserDefaults& defaults,
                                  const Clock& clock, const RepairHooks& hooks) {
    const Expected<std::optional<ChangeLock>> turn = takeTurn(defaults, hooks);
    if (!turn) return failedToTakeTurn(turn.error());
    Expected<std::vector<QLExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    QLExtensionRecord current = registration;
    if (const std::optional<QLRegistrationState> state = listedState(*now, registration.bundleID)) current.state = *state;
    return applyElection(current, election, tools, defaults, clock, hooks);
}

RepairOutcome unregisterFromListing(const std::string& bundlePath, ExtensionListing& listing, RepairTools& tools,
                                    UserDefaults& defaults, const Clock& clock, const RepairHooks& hooks) {
    const Expected<std::optional<ChangeLock>> turn = takeTurn(defaults, hooks);
    if (!turn) return failedToTakeTurn(turn.error());
    Expected<std::vector<QLExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    const std::optional<QLExtensionRecord> registration = registrationAtPath(*now, bundlePath);
    if (!registration) return failedBeforeAnyChange(Error{"RepairApplicator", 0, notRegisteredAtPathMessage(bundlePath)});
    return applyUnregister(*registration, *now, tools, defaults, clock, hooks);
}

PolicyRepair policyFromListing(const Policy& policy, const std::string& name, ExtensionListing& listing,
                               const BundleFiles* bundles, const FileTypes* types, RepairTools& tools,
                               UserDefaults& defaults, const Clock& clock, const RepairHooks& hooks) {
    PolicyRepair repair;
    const Expected<std::optional<ChangeLock>> turn = takeTurn(defaults, hooks);
    if (!turn) {
        repair.outcome = failedToTakeTurn(turn.error());
        return repair;
    }
    Expected<std::vector<QLExtensionRecord>> now = listNow(listing, hooks);
    if (!now) {
        repair.outcome = failedBeforeAnyChange(now.error());
        return repair;
    }
    repair.plan = planPolicyOn(policy, *now, bundles, types);
    if (!repair.plan.contradictions.empty()) {
        std::string said;
        for (const PolicyProblem& problem : repair.plan.contradictions) said += (said.empty() ? "" : "\n") + policyProblemText(problem);
        repair.outcome = failedBeforeAnyChange(Error{"Policy", 0, said});
        return repair;
    }
    if (repair.plan.compliant()) return repair;
    repair.outcome = applyPolicyChange(repair.plan, name, *now, tools, defaults, clock, hooks);
    return repair;
}

UndoOutcome undoWhatIsStored(const std::optional<QLRepairSnapshot>& fallback, ExtensionListing& listing,
                             RepairTools& tools, UserDefaults& defaults, const RepairHooks& hooks) {
    StoreNoticeCapture notices;
    UndoOutcome outcome = undoUnderCapture(fallback, listing, tools, defaults, hooks);
    outcome.storeNotice = notices.take();
    return outcome;
}

namespace {

UndoOutcome undoUnderCapture(const std::optional<QLRepairSnapshot>& fallback, ExtensionListing& listing,
                             RepairTools& tools, UserDefaults& defaults, const RepairHooks& hooks) {
    UndoOutcome outcome;
    const Expected<std::optional<ChangeLock>> turn = takeTurn(defaults, hooks);
    if (!turn) {
        outcome.result = turn.error();
        return outcome;
    }
    const Expected<std::optional<QLRepairSnapshot>> stored = readLastSnapshot(defaults);
    if (!stored && !fallback) {
        outcome.result = stored.error();
        return outcome;
    }
    std::optional<QLRepairSnapshot> snapshot = stored ? *stored : std::nullopt;
    if (!snapshot && fallback) {
        snapshot = fallback;
        outcome.undidFallback = true;
    }
    if (!snapshot) {
        outcome.nothingToUndo = true;
        return outcome;
    }
    outcome.snapshot = *snapshot;
    outcome.result = undoRepair(*snapshot, tools, defaults, hooks, &listing);
    return outcome;
}

}  // namespace

}  // namespace tessamir
