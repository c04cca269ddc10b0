#pragma once

// A point where a test holds a worker's job until it lets it go.

#include <condition_variable>
#include <mutex>

namespace tessamir::testing {

struct ThreadGate {
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        wake.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return open; });
    }
};

}  // namespace tessamir::testing
