#include "system/ListedRepairs.h"

#include "engine/ChangeText.h"
#include "engine/Inventory.h"
#include "system/Unregister.h"
#include "system/UnregisterText.h"

namespace tessamir {
namespace {

// The registrations as listed now; a failure carried as the repair's outcome.
Expected<std::vector<QLExtensionRecord>> listNow(ExtensionListing& listing, const RepairHooks& hooks) {
    if (hooks.stopRequested && hooks.stopRequested()) return Error{"RepairApplicator", 0, std::string(kChangeStopped)};
    if (hooks.onStep) hooks.onStep(RepairStep{RepairStep::Kind::reading, {}, {}, 0, 0});
    Expected<std::string> output = listing.listPreviewExtensions();
    if (!output) return output.error();
    return parsePluginkitOutput(*output);
}

RepairOutcome failedBeforeAnyChange(Error error) {
    RepairOutcome outcome;
    outcome.failure = std::move(error);
    return outcome;
}

}  // namespace

std::optional<QLRegistrationState> listedState(const std::vector<QLExtensionRecord>& records,
                                               const std::string& bundleID) {
    std::optional<QLRegistrationState> state;
    for (const QLExtensionRecord& record : records) {
        if (record.bundleID != bundleID) continue;
        if (!state || record.state != QLRegistrationState::unmarked) state = record.state;
    }
    return state;
}

RepairOutcome preferFromListing(const PreferPlan& plan, ExtensionListing& listing, RepairTools& tools,
                                UserDefaults& defaults, const RepairHooks& hooks) {
    Expected<std::vector<QLExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    return applyPrefer(plan, *now, tools, defaults, secondsSince2001Now, hooks);
}

RepairOutcome electionFromListing(const QLExtensionRecord& registration, Election election,
                                  ExtensionListing& listing, RepairTools& tools, UserDefaults& defaults,
                                  const RepairHooks& hooks) {
    Expected<std::vector<QLExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    QLExtensionRecord current = registration;
    if (const std::optional<QLRegistrationState> state = listedState(*now, registration.bundleID)) current.state = *state;
    return applyElection(current, election, tools, defaults, secondsSince2001Now, hooks);
}

RepairOutcome unregisterFromListing(const std::string& bundlePath, ExtensionListing& listing, RepairTools& tools,
                                    UserDefaults& defaults, const RepairHooks& hooks) {
    Expected<std::vector<QLExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    const std::optional<QLExtensionRecord> registration = registrationAtPath(*now, bundlePath);
    if (!registration) return failedBeforeAnyChange(Error{"RepairApplicator", 0, notRegisteredAtPathMessage(bundlePath)});
    return applyUnregister(*registration, *now, tools, defaults, secondsSince2001Now, hooks);
}

UndoOutcome undoWhatIsStored(const std::optional<QLRepairSnapshot>& fallback, RepairTools& tools,
                             UserDefaults& defaults, const RepairHooks& hooks) {
    UndoOutcome outcome;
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
    outcome.result = undoRepair(*snapshot, tools, defaults, hooks);
    return outcome;
}

}  // namespace tessamir
