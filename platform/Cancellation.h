#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessamir {

// A flag that a caller raises to shorten the pauses of work running on another thread.
// Pauses end early when it is raised; the work itself decides what cancellation means.
class Cancellation {
public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Sleeps for duration or until cancelled, whichever comes first.
    void pause(std::chrono::nanoseconds duration) const;

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
};

}  // namespace tessamir
