#pragma once

#include <sys/types.h>

namespace tessamir {

// The process groups of the product's children that must not outlive it: the preview tool
// and every tool a run is waiting for each lead a group of their own (so a terminal's
// interrupt no longer reaches them), and are stopped here when the program is asked to end.
// A Child started with its own group is registered from its start until it is reaped.

// One registered group; unregisters when destroyed. Movable, not copyable. When every slot
// is taken (far more children than the product runs at once) nothing is registered.
class ChildGroupRegistration {
public:
    ChildGroupRegistration() = default;
    explicit ChildGroupRegistration(pid_t group);
    ChildGroupRegistration(ChildGroupRegistration&& other) noexcept;
    ChildGroupRegistration& operator=(ChildGroupRegistration&& other) noexcept;
    ChildGroupRegistration(const ChildGroupRegistration&) = delete;
    ChildGroupRegistration& operator=(const ChildGroupRegistration&) = delete;
    ~ChildGroupRegistration() { release(); }

    // Unregisters now; call before the group's leader is reaped, after which its identifier
    // may name a stranger.
    void release();

private:
    int slot_ = -1;
};

// Kills (SIGKILL) every registered group. Async-signal-safe: front ends call it from their
// own quit path too.
void killRegisteredChildGroups() noexcept;

// Handlers for SIGTERM, SIGINT and SIGHUP that kill every registered group and then end the
// program as the signal would have (same signal, default action). A signal the program was
// started with ignored stays ignored (nohup, background jobs). Front ends call it once,
// early in main().
void stopChildGroupsOnEndSignals();

}  // namespace tessamir
