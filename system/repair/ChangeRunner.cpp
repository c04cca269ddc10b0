#include "system/repair/ChangeRunner.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "engine/text/ChangeText.h"

namespace tessamir {

struct ChangeRunner::State {
    mutable std::mutex mutex;
    std::condition_variable idle;
    bool running = false;
    bool stop = false;
    std::optional<std::string> step;
    std::optional<QLRepairSnapshot> unstored;
    std::map<std::uint64_t, Listener> listeners;
    std::uint64_t nextListener = 1;
    ChangeTurn turn;  // set once, before any change
    SerialWorker worker;  // where every change runs

    // Listeners are called under the lock, so that unsubscribe() returning means no call is
    // under way; they only post.
    void tellLocked() {
        for (const auto& [id, listener] : listeners)
            if (listener) listener();
    }
    void setStep(std::optional<std::string> line) {
        std::lock_guard lock(mutex);
        step = std::move(line);
        tellLocked();
    }
    void end() {
        {
            std::lock_guard lock(mutex);
            running = false;
            step.reset();
            tellLocked();
        }
        idle.notify_all();
    }
};

namespace {

void runChange(const std::shared_ptr<ChangeRunner::State>& state, const ChangeRunner::Work& work, bool withoutUndo) {
    RepairHooks hooks;
    hooks.onStep = [state](const RepairStep& step) { state->setStep(stepLine(step)); };
    hooks.stopRequested = [state] {
        std::lock_guard lock(state->mutex);
        return state->stop;
    };
    hooks.turn = state->turn;
    hooks.madeBy = std::string(kMadeByWindow);
    // Refused unless the user said otherwise, as on the command line.
    hooks.withoutUndo = withoutUndo;
    try {
        work(hooks);
    } catch (...) {
        // Nobody is left to hear of it on this thread; the change counts as ended.
    }
}

}  // namespace

void readStoredSnapshot(SerialWorker& store, std::shared_ptr<UserDefaults> defaults,
                        std::function<void(std::optional<QLRepairSnapshot>)> done) {
    store.post([defaults = std::move(defaults), done = std::move(done)]() mutable {
        std::optional<QLRepairSnapshot> stored;
        try {
            if (defaults) stored = loadLastSnapshot(*defaults);
        } catch (...) {
        }
        if (done) done(std::move(stored));
    });
}

void rememberUnstoredUndo(ChangeRunner& runner, const RepairOutcome& outcome) {
    if (!outcome.undoSnapshot) return;
    runner.setUnstoredUndo(outcome.snapshotStored ? std::nullopt : outcome.undoSnapshot);
}

std::string stepLine(const RepairStep& step) {
    if (step.kind == RepairStep::Kind::reading) return std::string(kReadingElectionsStep);
    if (step.kind == RepairStep::Kind::restart) return std::string(kRestartingQuickLookStep);
    if (step.kind == RepairStep::Kind::removal) return removalStepText(step.path);
    return electionStepText(step.election, step.bundleID, step.number, step.count);
}

ChangeRunner::ChangeRunner(ChangeTurn turn) : state_(std::make_shared<State>()) { state_->turn = std::move(turn); }

const ChangeTurn& ChangeRunner::turn() const { return state_->turn; }
ChangeRunner::~ChangeRunner() = default;

bool ChangeRunner::start(Work work, bool withoutUndo) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->running) return false;
        state_->running = true;
        state_->step.reset();
        state_->tellLocked();
    }
    state_->worker.post([state = state_, work = std::move(work), withoutUndo]() mutable {
        runChange(state, work, withoutUndo);
        work = nullptr;  // its captures go before the change counts as ended
        state->end();
    });
    return true;
}

bool ChangeRunner::isRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

std::optional<std::string> ChangeRunner::step() const {
    std::lock_guard lock(state_->mutex);
    return state_->step;
}

std::optional<QLRepairSnapshot> ChangeRunner::unstoredUndo() const {
    std::lock_guard lock(state_->mutex);
    return state_->unstored;
}

void ChangeRunner::setUnstoredUndo(std::optional<QLRepairSnapshot> snapshot) {
    std::lock_guard lock(state_->mutex);
    state_->unstored = std::move(snapshot);
}

std::uint64_t ChangeRunner::subscribe(Listener listener) {
    std::lock_guard lock(state_->mutex);
    const std::uint64_t id = state_->nextListener++;
    state_->listeners.emplace(id, std::move(listener));
    return id;
}

void ChangeRunner::unsubscribe(std::uint64_t id) {
    std::lock_guard lock(state_->mutex);
    state_->listeners.erase(id);
}

void ChangeRunner::requestStop() {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
}

bool ChangeRunner::stopRequested() const {
    std::lock_guard lock(state_->mutex);
    return state_->stop;
}

bool ChangeRunner::waitUntilIdle(std::chrono::nanoseconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, limit, [this] { return !state_->running; });
}

}  // namespace tessamir
