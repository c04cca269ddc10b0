#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Inventory.h"
#include "platform/Expected.h"
#include "platform/SystemRoot.h"
#include "platform/UserDefaults.h"
#include "system/PlugInKitExecutor.h"
#include "system/RepairSnapshot.h"

namespace tessamir {

// The moment a snapshot is taken, in seconds since 2001-01-01 00:00:00 UTC.
using Clock = std::function<double()>;

// The changes Tessamir makes to the system: elections, with a snapshot of the states they
// replace so that the last repair can be undone, and a Quick Look restart so that a change
// takes effect at once. Every operation blocks until the tools it runs have exited. The
// stored snapshot changes only when an operation has completed: a failed election ends the
// operation with that election's error unchanged, rolls nothing back, skips the restart and
// leaves the stored snapshot as it was.

// Stops the Quick Look services (killall "quicklookd" "QuickLookUIService") and resets the
// cache (qlmanage "-r" "cache"), both from root. Never fails: killall finding nothing to stop,
// a missing tool or any other failure is dropped, and the cache reset runs regardless.
void restartQuickLook(const SystemRoot& root);

// Ignores every peer, one at a time in the given order, then elects chosen ("use"), restarts
// Quick Look and stores the snapshot. The snapshot, taken before the first election, records
// for chosen and every peer the state allRegistrations lists for that bundle identifier (the
// last such registration when several share it), or the given record's own state when the
// identifier is not listed. Peers are taken as given: a repeated identifier is ignored again,
// and a peer with chosen's identifier is ignored before chosen is elected.
Expected<QLRepairSnapshot> applyPrefer(const QLExtensionRecord& chosen, const std::vector<QLExtensionRecord>& peers,
                                       const std::vector<QLExtensionRecord>& allRegistrations,
                                       PlugInKitExecuting& executor, UserDefaults& defaults, const SystemRoot& root,
                                       const Clock& now = secondsSince2001Now);

// Gives one registration electionWord ("use", "ignore" or "default"), restarts Quick Look and
// stores a snapshot holding that registration's state as passed.
Expected<QLRepairSnapshot> applyElection(const QLExtensionRecord& registration, const std::string& electionWord,
                                         PlugInKitExecuting& executor, UserDefaults& defaults, const SystemRoot& root,
                                         const Clock& now = secondsSince2001Now);

// Gives every recorded extension back the election of its recorded state (enabled "use",
// ignored "ignore", unmarked "default"), restarts Quick Look and clears the stored snapshot.
// After a failure the stored snapshot stays, so the undo can be tried again. An empty
// snapshot changes no election but still restarts and clears.
Expected<void> undoRepair(const QLRepairSnapshot& snapshot, PlugInKitExecuting& executor, UserDefaults& defaults,
                          const SystemRoot& root);

}  // namespace tessamir
