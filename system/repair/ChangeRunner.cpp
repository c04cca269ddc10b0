#include "system/repair/ChangeRunner.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/text/ChangeText.h"

namespace tessamir {

struct ChangeRunner::State {
    mutable std::mutex mutex;
    std::condition_variable idle;
    bool running = false;
    int reads = 0;  // snapshot reads under way
    bool stop = false;
    std::optional<std::string> step;
    std::optional<RepairSnapshot> unstored;
    std::map<std::uint64_t, Listener> listeners;
    std::uint64_t nextListener = 1;
    ChangeTurn turn;  // set once, before any change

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

void runChange(const std::shared_ptr<ChangeRunner::State>& state, const ChangeRunner::Work& work) {
    RepairHooks hooks;
    hooks.onStep = [state](const RepairStep& step) { state->setStep(stepLine(step)); };
    hooks.stopRequested = [state] {
        std::lock_guard lock(state->mutex);
        return state->stop;
    };
    hooks.turn = state->turn;
    // The window keeps an undo it could not store for as long as it runs.
    hooks.withoutUndo = true;
    try {
        work(hooks);
    } catch (...) {
        // Nobody is left to hear of it on this thread; the change counts as ended.
    }
}

}  // namespace

void rememberUnstoredUndo(ChangeRunner& runner, const RepairOutcome& outcome) {
    if (!outcome.undoSnapshot) return;
    runner.setUnstoredUndo(outcome.snapshotStored ? std::nullopt : outcome.undoSnapshot);
}

std::string stepLine(const RepairStep& step) {
    if (step.kind == RepairStep::Kind::reading) return std::string(kReadingElectionsStep);
    if (step.kind == RepairStep::Kind::restart) return std::string(kRestartingQuickLookStep);
    if (step.kind == RepairStep::Kind::removal) return removalStepText(step.bundleID);
    return electionStepText(step.election, step.bundleID, step.number, step.count);
}

ChangeRunner::ChangeRunner(ChangeTurn turn) : state_(std::make_shared<State>()) { state_->turn = std::move(turn); }

const ChangeTurn& ChangeRunner::turn() const { return state_->turn; }
ChangeRunner::~ChangeRunner() = default;

bool ChangeRunner::start(Work work) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->running) return false;
        state_->running = true;
        state_->step.reset();
        state_->tellLocked();
    }
    const std::shared_ptr<State> state = state_;
    auto job = std::make_shared<Work>(std::move(work));
    try {
        std::thread([state, job] {
            runChange(state, *job);
            *job = nullptr;  // its captures go before the change counts as ended
            state->end();
        }).detach();
    } catch (const std::system_error&) {
        runChange(state, *job);
        *job = nullptr;
        state->end();
    }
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

void ChangeRunner::readStoredSnapshot(std::shared_ptr<UserDefaults> defaults,
                                      std::function<void(std::optional<RepairSnapshot>)> done) {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->reads;
    }
    const std::shared_ptr<State> state = state_;
    auto read = [state, defaults = std::move(defaults), done = std::move(done)]() mutable {
        std::optional<RepairSnapshot> stored;
        try {
            if (defaults) stored = loadLastSnapshot(*defaults);
        } catch (...) {
        }
        try {
            if (done) done(std::move(stored));
        } catch (...) {
        }
        done = nullptr;
        defaults.reset();
        {
            std::lock_guard lock(state->mutex);
            --state->reads;
        }
        state->idle.notify_all();
    };
    try {
        std::thread(std::move(read)).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the read is small, and runs here.
        read();
    }
}

std::optional<RepairSnapshot> ChangeRunner::unstoredUndo() const {
    std::lock_guard lock(state_->mutex);
    return state_->unstored;
}

void ChangeRunner::setUnstoredUndo(std::optional<RepairSnapshot> snapshot) {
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
    return state_->idle.wait_for(lock, limit, [this] { return !state_->running && state_->reads == 0; });
}

}  // namespace tessamir
