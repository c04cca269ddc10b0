#include "system/process/ChildGroups.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

namespace tessamir {
namespace {

// Plain lock-free slots: a signal handler may read them at any moment.
constexpr int kSlots = 256;
std::atomic<pid_t> groups[kSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onEndSignal(int signalNumber) {
    const int savedErrno = errno;
    killRegisteredChildGroups();
    // The handler was reset to the default action on entry (SA_RESETHAND); the signal, raised
    // again, ends the program once this handler returns and unblocks it.
    ::raise(signalNumber);
    errno = savedErrno;
}

}  // namespace

ChildGroupRegistration::ChildGroupRegistration(pid_t group) {
    if (group <= 0) return;
    for (int i = 0; i < kSlots; ++i) {
        pid_t empty = 0;
        if (groups[i].compare_exchange_strong(empty, group, std::memory_order_acq_rel)) {
            slot_ = i;
            return;
        }
    }
}

ChildGroupRegistration::ChildGroupRegistration(ChildGroupRegistration&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

ChildGroupRegistration& ChildGroupRegistration::operator=(ChildGroupRegistration&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void ChildGroupRegistration::release() {
    if (slot_ < 0) return;
    groups[slot_].store(0, std::memory_order_release);
    slot_ = -1;
}

void killRegisteredChildGroups() noexcept {
    for (auto& slot : groups) {
        const pid_t group = slot.load(std::memory_order_acquire);
        if (group > 0) ::kill(-group, SIGKILL);
    }
}

void stopChildGroupsOnEndSignals() {
    for (const int signalNumber : kEndSignals) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, nullptr, &previous) != 0) continue;
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace tessamir
