#include "system/repair/ListedRepairs.h"

#include "engine/text/ChangeText.h"
#include "engine/Inventory.h"
#include "system/repair/Unregister.h"
#include "system/repair/UnregisterText.h"

namespace tessamir {
namespace {

// The registrations as listed now; a failure carried as the repair's outcome.
Expected<std::vector<ExtensionRecord>> listNow(ExtensionListing& listing, const RepairHooks& hooks) {
    if (hooks.stopRequested && hooks.stopRequested()) return Error{"RepairApplicator", 0, std::string(kChangeStopped)};
    if (hooks.onStep) hooks.onStep(RepairStep{.kind = RepairStep::Kind::reading});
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

std::optional<RegistrationState> listedState(const std::vector<ExtensionRecord>& records,
                                               const std::string& bundleID) {
    // A superseded copy shows no election; the identifier's is what another copy shows.
    std::optional<RegistrationState> state;
    for (const ExtensionRecord& record : records) {
        if (record.bundleID != bundleID) continue;
        const bool elected = record.state == RegistrationState::enabled || record.state == RegistrationState::ignored;
        if (!state || elected) state = elected ? record.state : RegistrationState::unmarked;
    }
    return state;
}

RepairOutcome preferFromListing(const PreferPlan& plan, ExtensionListing& listing, RepairTools& tools,
                                UserDefaults& defaults, const Clock& clock, const RepairHooks& hooks) {
    Expected<std::vector<ExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    return applyPrefer(plan, *now, tools, defaults, clock, hooks);
}

RepairOutcome electionFromListing(const ExtensionRecord& registration, Election election,
                                  ExtensionListing& listing, RepairTools& tools, UserDefaults& defaults,
                                  const Clock& clock, const RepairHooks& hooks) {
    Expected<std::vector<ExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    ExtensionRecord current = registration;
    if (const std::optional<RegistrationState> state = listedState(*now, registration.bundleID)) current.state = *state;
    return applyElection(current, election, tools, defaults, clock, hooks);
}

RepairOutcome unregisterFromListing(const std::string& bundlePath, ExtensionListing& listing, RepairTools& tools,
                                    UserDefaults& defaults, const Clock& clock, const RepairHooks& hooks) {
    Expected<std::vector<ExtensionRecord>> now = listNow(listing, hooks);
    if (!now) return failedBeforeAnyChange(now.error());
    const std::optional<ExtensionRecord> registration = registrationAtPath(*now, bundlePath);
    if (!registration) return failedBeforeAnyChange(Error{"RepairApplicator", 0, notRegisteredAtPathMessage(bundlePath)});
    return applyUnregister(*registration, *now, tools, defaults, clock, hooks);
}

UndoOutcome undoWhatIsStored(const std::optional<RepairSnapshot>& fallback, RepairTools& tools,
                             UserDefaults& defaults, const RepairHooks& hooks) {
    UndoOutcome outcome;
    const Expected<std::optional<RepairSnapshot>> stored = readLastSnapshot(defaults);
    if (!stored && !fallback) {
        outcome.result = stored.error();
        return outcome;
    }
    std::optional<RepairSnapshot> snapshot = stored ? *stored : std::nullopt;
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
