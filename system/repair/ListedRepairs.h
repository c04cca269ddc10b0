#pragma once

#include <optional>
#include <string>

#include "engine/HostFiles.h"
#include "engine/RepairPlan.h"
#include "engine/policy/PolicyPlan.h"
#include "platform/Expected.h"
#include "platform/UserDefaults.h"
#include "system/host/PlugInKitExecutor.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairTools.h"

namespace tessamir {

// The one road of every change that a front end makes. Each first waits for its turn (the
// change lock beside the defaults domain, held until it ends, so that no other program's
// change interleaves; hooks.turn says who is waiting and for how long), then records the
// states it changes from a listing read at that moment, not from what a screen showed
// earlier: another program may have changed them since. The screen's records only choose
// what to change. A lock that cannot be had or a listing that cannot be read ends the repair
// before anything changed, with that error. now dates the snapshot.

RepairOutcome preferFromListing(const PreferPlan& plan, ExtensionListing& listing, RepairTools& tools,
                                UserDefaults& defaults, const Clock& now, const RepairHooks& hooks = {});

RepairOutcome electionFromListing(const QLExtensionRecord& registration, Election election,
                                  ExtensionListing& listing, RepairTools& tools, UserDefaults& defaults,
                                  const Clock& now, const RepairHooks& hooks = {});

// Clears the registration listed now at bundlePath (pluginkit -r), recording the state its
// identifier has now. A path the listing no longer shows fails before anything runs.
RepairOutcome unregisterFromListing(const std::string& bundlePath, ExtensionListing& listing, RepairTools& tools,
                                    UserDefaults& defaults, const Clock& now, const RepairHooks& hooks = {});

// A policy's differences, planned on the listing read once the turn is had (another program
// may have changed the registry since the front end showed them) and made as one change
// (applyPolicyChange). A plan with nothing to do changes nothing and stores no undo; one that
// contradicts itself on this Mac fails before anything changed, naming the places.
struct PolicyRepair {
    PolicyPlan plan;
    RepairOutcome outcome;
};
PolicyRepair policyFromListing(const Policy& policy, const std::string& name, ExtensionListing& listing,
                               const BundleFiles* bundles, const FileTypes* types, RepairTools& tools,
                               UserDefaults& defaults, const Clock& now, const RepairHooks& hooks = {});

// What an undo found and did: the snapshot stored when it ran (read under the change lock),
// else `fallback` (one that could not be stored). nothingToUndo when neither was there. The
// listing tells which identifiers are still registered (undoRepair).
struct UndoOutcome {
    Expected<UndoDone> result = UndoDone{};
    QLRepairSnapshot snapshot;  // what was undone, or tried
    bool nothingToUndo = false;
    bool undidFallback = false;
    // The store's notices while it ran (a damaged history entry dropped, a damaged file kept
    // aside), one a line; shown once, with the undo's result.
    std::optional<std::string> storeNotice = {};
};
UndoOutcome undoWhatIsStored(const std::optional<QLRepairSnapshot>& fallback, ExtensionListing& listing,
                             RepairTools& tools, UserDefaults& defaults, const RepairHooks& hooks = {});

// The registrations the listing shows now, parsed; the listing's error when it fails.
Expected<std::vector<QLExtensionRecord>> listedRegistrations(ExtensionListing& listing);

// The state the listing shows for bundleID: that of its last copy marked used or ignored,
// else unmarked (a superseded copy shows no election), else nothing when it is not listed.
std::optional<QLRegistrationState> listedState(const std::vector<QLExtensionRecord>& records,
                                               const std::string& bundleID);

}  // namespace tessamir
