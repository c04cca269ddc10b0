#include "platform/SerialWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessamir {

struct SerialWorker::State {
    mutable std::mutex mutex;
    std::condition_variable wake;  // a job came, or the worker was dropped
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool busy = false;       // a job runs
    bool started = false;    // the thread exists
    bool dropped = false;    // nobody posts any more
    bool held = false;       // jobs wait for release()
    std::thread::id thread;
};

namespace {

void runGuarded(SerialWorker::Job& job) {
    try {
        job();
    } catch (...) {
        // Nobody is left to hear of it on this thread; the job counts as done.
    }
    job = nullptr;  // its captures go before the job counts as done
}

void serve(const std::shared_ptr<SerialWorker::State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return !state->jobs.empty() || state->dropped; });
        if (state->jobs.empty()) break;  // dropped, and every job done
        SerialWorker::Job job = std::move(state->jobs.front());
        state->jobs.pop_front();
        state->busy = true;
        lock.unlock();
        runGuarded(job);
        lock.lock();
        state->busy = false;
        if (state->jobs.empty()) state->idle.notify_all();
    }
}

}  // namespace

SerialWorker::SerialWorker() : state_(std::make_shared<State>()) {}

SerialWorker::~SerialWorker() {
    release();  // what waited still runs
    {
        std::lock_guard lock(state_->mutex);
        state_->dropped = true;
    }
    state_->wake.notify_all();
}

namespace {

// With the lock held; false when no thread can be had.
bool startThread(const std::shared_ptr<SerialWorker::State>& state) {
    if (state->started) return true;
    try {
        std::thread thread([state] { serve(state); });
        state->thread = thread.get_id();
        thread.detach();
        state->started = true;
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

void SerialWorker::post(Job job) {
    std::unique_lock lock(state_->mutex);
    if (!state_->held && !startThread(state_)) {
        // No thread to be had: the job runs here, now.
        lock.unlock();
        runGuarded(job);
        return;
    }
    state_->jobs.push_back(std::move(job));
    lock.unlock();
    state_->wake.notify_one();
}

void SerialWorker::hold() {
    std::lock_guard lock(state_->mutex);
    state_->held = true;
}

void SerialWorker::release() {
    std::unique_lock lock(state_->mutex);
    if (!state_->held) return;
    state_->held = false;
    if (state_->jobs.empty() || startThread(state_)) {
        lock.unlock();
        state_->wake.notify_one();
        return;
    }
    // No thread to be had: what waited runs here, now, in its order.
    std::deque<Job> waiting = std::move(state_->jobs);
    state_->jobs.clear();
    state_->busy = true;  // idle only once they have run
    lock.unlock();
    for (Job& job : waiting) runGuarded(job);
    lock.lock();
    state_->busy = false;
    if (state_->jobs.empty()) state_->idle.notify_all();
}

bool SerialWorker::waitUntilIdle(std::chrono::nanoseconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, limit, [this] { return state_->jobs.empty() && !state_->busy; });
}

bool SerialWorker::isHeld() const {
    std::lock_guard lock(state_->mutex);
    return state_->held;
}

bool SerialWorker::isBusy() const {
    std::lock_guard lock(state_->mutex);
    return state_->busy || !state_->jobs.empty();
}

bool SerialWorker::isWorkerThread() const {
    std::lock_guard lock(state_->mutex);
    return state_->started && state_->thread == std::this_thread::get_id();
}

}  // namespace tessamir
