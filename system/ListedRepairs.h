#pragma once

#include <optional>
#include <string>

#include "engine/RepairPlan.h"
#include "platform/Expected.h"
#include "platform/UserDefaults.h"
#include "system/PlugInKitExecutor.h"
#include "system/RepairApplicator.h"
#include "system/RepairTools.h"

namespace tessamir {

// Repairs that record the states they change from a listing read as they start, not from
// what a screen showed earlier: the other front end may have changed them since. The
// screen's records only choose what to change. A listing that cannot be read ends the
// repair before anything changed, with the listing's error.

RepairOutcome preferFromListing(const PreferPlan& plan, PlugInKitExecuting& listing, RepairTools& tools,
                                UserDefaults& defaults, const RepairHooks& hooks = {});

RepairOutcome electionFromListing(const QLExtensionRecord& registration, const std::string& electionWord,
                                  PlugInKitExecuting& listing, RepairTools& tools, UserDefaults& defaults,
                                  const RepairHooks& hooks = {});

// What an undo found and did: the snapshot stored when it ran, else `fallback` (one that
// could not be stored). nothingToUndo when neither was there.
struct UndoOutcome {
    Expected<void> result;
    bool nothingToUndo = false;
    bool undidFallback = false;
};
UndoOutcome undoWhatIsStored(const std::optional<QLRepairSnapshot>& fallback, RepairTools& tools,
                             UserDefaults& defaults, const RepairHooks& hooks = {});

// The state the listing shows for bundleID: the last marked copy, else the first copy, else
// nothing when it is not listed.
std::optional<QLRegistrationState> listedState(const std::vector<QLExtensionRecord>& records,
                                               const std::string& bundleID);

}  // namespace tessamir
