#include "platform/Cancellation.h"

namespace tessamir {

void Cancellation::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

void Cancellation::pause(std::chrono::nanoseconds duration) const {
    if (duration <= std::chrono::nanoseconds::zero()) return;
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, duration, [this] { return isCancelled(); });
}

}  // namespace tessamir
