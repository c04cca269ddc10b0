#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DiagnosisSources.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "engine/RepairPlan.h"
#include "engine/policy/PolicyPlan.h"
#include "platform/Error.h"
#include "platform/Expected.h"
#include "platform/UserDefaults.h"
#include "system/repair/ChangeLock.h"
#include "system/repair/RepairSnapshot.h"
#include "system/repair/RepairTools.h"

namespace tessamir {

// The moment a snapshot is taken, in seconds since 2001-01-01 00:00:00 UTC.

// What became of a repair, as the front ends report it.
struct RepairOutcome {
    std::optional<Error> failure;   // absent: the repair completed
    // A failure after some election took effect, or may have (one stopped at its time limit).
    bool partiallyApplied = false;
    // What "Undo last repair" should now restore; front ends set their undo snapshot to it
    // when present and leave theirs unchanged when absent. After a success: the snapshot
    // taken. After a partial failure: the snapshot stored before the first election. After a
    // failure that changed nothing: absent.
    std::optional<QLRepairSnapshot> undoSnapshot;
    bool snapshotStored = false;               // undoSnapshot is in the store (survives a relaunch)
    std::optional<std::string> storeProblem;   // why it could not be stored, for the user
    // The repair was refused before anything changed because its undo could not be stored
    // (storeProblem says why); it may be run again without one (RepairHooks::withoutUndo).
    bool refusedWithoutUndo = false;
    std::optional<std::string> storeNotice;    // e.g. a damaged defaults file kept aside; shown once
    // After a success: why Quick Look may not have been restarted (a restart command stopped
    // at its time limit). The repair itself stands.
    std::optional<Error> restartProblem;
    bool succeeded() const { return !failure; }
};

// What an undo could not restore, and why.
struct UndoSkip {
    enum class Reason {
        notRegistered,    // an election whose identifier the registry no longer lists
        notAnIdentifier,  // a stored key that is not a bundle identifier
        notAbsolutePath,  // a stored registration path that is not absolute or holds a line break
        toolFailed,       // pluginkit refused it (detail: its message), e.g. a copy that is gone
    };
    bool registration = false;  // a registration to add back (subject: its path), else an election
    std::string subject;        // the bundle identifier or the path, as stored
    Reason reason = Reason::toolFailed;
    std::string detail;

    friend bool operator==(const UndoSkip&, const UndoSkip&) = default;
};

// What became of an undo that went through: everything it could restore is back.
struct UndoDone {
    std::optional<Error> restartProblem = {};  // as in RepairOutcome
    std::vector<UndoSkip> skipped = {};        // in the order met; empty when the undo was whole
};

// Said after the failure of a repair that had already changed some elections.
inline constexpr std::string_view kPartialRepairNote =
    "Some elections had already changed; undoing the last repair restores the earlier states.";

// Alert and standard-error text of a failed repair: prefix, the failure's description, and
// when partiallyApplied kPartialRepairNote on a line of its own.
std::string repairFailureMessage(std::string_view prefix, const RepairOutcome& outcome);

// One tool step of a change, told before the tool runs.
struct RepairStep {
    // reading: the listing a repair starts from; election: one identifier's; removal: the
    // registration at one bundle path; restart: Quick Look's
    enum class Kind { reading, election, removal, restart };
    Kind kind = Kind::election;
    Election election = Election::use;  // an election's
    std::string bundleID = {};          // an election's bundle identifier
    std::string path = {};              // a removal's bundle path
    std::size_t number = 0;  // the election's place, from 1
    std::size_t count = 0;   // the change's elections
};

// How a front end follows a change and asks it to end early. Both run on the change's own
// thread. A stop is honoured between two tool runs only, never inside one: before an
// election the change ends there (what changed stays undoable), before the restart the
// restart is left out.
struct RepairHooks {
    std::function<void(const RepairStep&)> onStep;
    std::function<bool()> stopRequested;
    // Recorded with the change's undo, to name it: who makes it (kMadeByWindow,
    // kMadeByCommandLine) and a Prefer's diagnosed file name; either may be empty.
    std::string madeBy = {};
    std::string diagnosedFile = {};
    // Who makes the change and how long it waits for another program's (system/ChangeLock.h).
    ChangeTurn turn = {};
    // Applies the repair even when its undo cannot be stored.
    bool withoutUndo = false;
};

// The changes Tessamir makes to the system: elections, with a snapshot of the states they
// replace so that the last repair can be undone, and a Quick Look restart so that a change
// takes effect at once. Every operation blocks until the tools it runs have exited.
//
// A repair stores its snapshot before its first election (every other key of the store
// kept), so a repair that fails or is interrupted half-way stays undoable. A failed election
// ends the repair with that election's error unchanged, rolls nothing back and skips the
// restart. When the very first election fails nothing changed: the slot gets back what it
// held before (while it still holds this repair's snapshot), so the previous repair stays
// undoable. An election stopped before its end (its time limit passed) may have taken
// effect, the first one included: the repair then counts as partly applied and its snapshot
// stays. A snapshot that cannot be stored refuses the repair before anything changed
// (refusedWithoutUndo), unless hooks.withoutUndo; the outcome then says why.
//
// These take no lock: the road of every front end is system/ListedRepairs.h, which holds
// the change lock around them.

// Ignores every peer of the plan, one at a time in its order, then elects the chosen one
// ("use") and restarts Quick Look. The snapshot records for the chosen one and every peer
// the state allRegistrations lists for that bundle identifier (the last such registration
// when several share it; a copy listed without a mark does not erase an election another
// copy shows), or the plan's own record's state when the identifier is not listed. Peers are
// taken as given: a repeated identifier is ignored again, and a peer with the chosen
// identifier is ignored before the chosen one is elected.
RepairOutcome applyPrefer(const PreferPlan& plan, const std::vector<QLExtensionRecord>& allRegistrations,
                          RepairTools& tools, UserDefaults& defaults, const Clock& now = secondsSince2001Now,
                          const RepairHooks& hooks = {});

// Gives one registration the election and restarts Quick Look; the snapshot holds that
// registration's state as passed.
RepairOutcome applyElection(const QLExtensionRecord& registration, Election election,
                            RepairTools& tools, UserDefaults& defaults, const Clock& now = secondsSince2001Now,
                            const RepairHooks& hooks = {});

// Makes a policy's differences (engine/policy/PolicyPlan.h) as one repair with one undo
// titled "Apply policy NAME": first the removals of its registrations (each path as
// allRegistrations lists it; a path that is not absolute or that belongs to macOS is left
// alone), then the ignores, then the other elections, so that no chosen extension is elected
// beside a rival; then Quick Look is restarted once. The snapshot holds the state
// allRegistrations shows for each identifier touched and the removed paths, so one undo adds
// the registrations back and restores every state.
RepairOutcome applyPolicyChange(const PolicyPlan& plan, const std::string& name,
                                const std::vector<QLExtensionRecord>& allRegistrations, RepairTools& tools,
                                UserDefaults& defaults, const Clock& now = secondsSince2001Now,
                                const RepairHooks& hooks = {});

// Adds back the registrations the repair removed (system/Unregister.h), then gives every
// recorded extension back the election of its recorded state (electionRestoring), restarts
// Quick Look and takes the snapshot off the undo history while it is still the newest
// (system/repair/RepairHistory.h). What cannot be
// restored is skipped and named (UndoDone::skipped), and the rest still restored: a stored
// path that is not absolute or an identifier that is not a bundle identifier never reaches a
// tool, an identifier the listing (read after the add-backs, when given) no longer shows is
// not elected, and a registration or election pluginkit refuses is passed over. The snapshot
// is cleared then too, since what was skipped cannot be restored later either. Only a stop,
// a tool that could not be started or one stopped at its time limit ends the undo early,
// with the stored snapshot kept so that it can be tried again. An empty snapshot changes no
// election but still restarts and clears.
Expected<UndoDone> undoRepair(const QLRepairSnapshot& snapshot, RepairTools& tools, UserDefaults& defaults,
                              const RepairHooks& hooks = {}, ExtensionListing* listing = nullptr);

// Whether a tool's failure is its refusal (it ran and said no), which an undo passes over,
// rather than a tool that could not be started or was stopped before its end.
bool isRefusal(const Error& error);

}  // namespace tessamir
