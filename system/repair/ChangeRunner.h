#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/SerialWorker.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {

// One change of the elections at a time for a whole front end: every screen of every window
// shares one runner. A change runs on the runner's one long-lived worker thread; its step is
// readable from any thread while it runs. Quitting asks it to stop between two tool runs and
// waits for it. The hooks a change gets carry the runner's turn: who it is to other programs,
// and how long its change waits for theirs (system/ChangeLock.h), on the worker.
class ChangeRunner {
public:
    // Runs on the change's thread; the hooks carry its steps and the stop request.
    using Work = std::function<void(const RepairHooks& hooks)>;
    // Called on the change's thread when a change starts, takes a step and ends; must not block.
    using Listener = std::function<void()>;

    explicit ChangeRunner(ChangeTurn turn = {});
    ~ChangeRunner();  // never waits; a change still running keeps what it needs
    ChangeRunner(const ChangeRunner&) = delete;
    ChangeRunner& operator=(const ChangeRunner&) = delete;

    // Starts work unless a change runs already; false then, and work is dropped unrun. When
    // no thread can be started, work runs at once on the calling thread. withoutUndo: the
    // user chose to apply it even though its undo cannot be stored (RepairHooks::withoutUndo).
    bool start(Work work, bool withoutUndo = false);
    bool isRunning() const;
    const ChangeTurn& turn() const;
    // The line of the current step ("Ignoring … (2 of 4)…"), while a change runs.
    std::optional<std::string> step() const;

    // The undo a change applied without one could not store: kept for this run of the
    // program, for every screen. Replaced by every change, cleared by an undo.
    std::optional<QLRepairSnapshot> unstoredUndo() const;
    void setUnstoredUndo(std::optional<QLRepairSnapshot> snapshot);

    std::uint64_t subscribe(Listener listener);
    void unsubscribe(std::uint64_t id);  // after it returns the listener is not called again

    // Quitting: the running change stops before its next tool run. Stays set.
    void requestStop();
    bool stopRequested() const;
    // Waits up to limit for the change to end; true when it did.
    bool waitUntilIdle(std::chrono::nanoseconds limit);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Reads the stored snapshot on the store's worker and hands it to done there (absent: nothing
// stored, nothing readable, or no defaults). The store's lock may wait; the caller never does.
void readStoredSnapshot(SerialWorker& store, std::shared_ptr<UserDefaults> defaults,
                        std::function<void(std::optional<QLRepairSnapshot>)> done);

// After a change: an undo it could not store is kept by the runner for this run of the
// program; one it stored replaces what was kept.
void rememberUnstoredUndo(ChangeRunner& runner, const RepairOutcome& outcome);

// The line a step shows: the election's text with its count, or the restart's.
std::string stepLine(const RepairStep& step);

}  // namespace tessamir
