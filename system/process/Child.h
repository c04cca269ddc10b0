#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Cancellation.h"
#include "platform/Expected.h"
#include "system/process/ChildGroups.h"

namespace tessamir {

// A child's exit status as Tessamir reports it, in a shell's terms so that a user can read
// it: the status it passed to exit() when it exited, or 128 + the signal number when a
// signal ended it (SIGKILL gives 137).
inline constexpr std::int32_t kSignalExitStatusBase = 128;

// Where a spawned child's standard output and standard error go: a descriptor of the
// parent, duplicated onto 1 or 2 in the child, or the null device when negative.
struct ChildOutputs {
    int stdoutFd = -1;
    int stderrFd = -1;
};

// The launch error for an executable that could not be started: domain kLaunchErrorDomain,
// the errno as code, "Couldn't launch PATH: REASON" as description.
Error launchError(const std::string& executable, int errorNumber);

// How a child is started beyond its outputs.
struct ChildOptions {
    ChildOutputs outputs;
    // The child leads a process group of its own: signalGroup() reaches every process of it,
    // the group is killed (SIGKILL) as a whole when the child is reaped, however it ended, so
    // nothing it started in its group outlives it; and the group is registered
    // (system/ChildGroups.h) from the start until then, so the end-signal handlers stop it too.
    bool ownProcessGroup = false;
    // Where the platform offers it (Linux), the child is killed (SIGKILL) when the thread
    // that started it ends, the product dying outright included: a parent-death signal set
    // between the child's start and its exec. Elsewhere this has no effect.
    bool killedWithParent = false;
};

// How long stop() waits after each signal, and the longest pause between two looks.
struct StopWaits {
    std::chrono::nanoseconds afterTerminate{500'000'000};
    std::chrono::nanoseconds afterInterrupt{500'000'000};
    std::chrono::nanoseconds afterKill{1'000'000'000};
    std::chrono::nanoseconds pollInterval{25'000'000};
};

// One started child process, owned until it has been reaped. Movable, not copyable.
//
// The process identifier is signalled only while the child is unreaped: once reaped, the
// identifier may already belong to an unrelated process. A child still unreaped when its
// Child is destroyed is killed (SIGKILL, its whole group when it leads one) and reaped, so no
// Child leaves a process behind.
class Child {
public:
    // Starts executable (an absolute path, used as is: no shell, no search path) with
    // argv = {executable, arguments...}, each argument one argv element. Standard input,
    // environment and working directory are inherited; the child starts with SIGPIPE at its
    // default action and an empty signal mask. Fails only when it cannot be started; an
    // executable or argument holding a NUL byte cannot be passed whole, and fails with EINVAL
    // and a description naming the argument.
    static Expected<Child> spawn(const std::string& executable, const std::vector<std::string>& arguments,
                                 ChildOutputs outputs = {});
    static Expected<Child> spawn(const std::string& executable, const std::vector<std::string>& arguments,
                                 const ChildOptions& options);

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // The identifier the child was started with (-1 for a moved-from Child). For display
    // and matching only; signal the child through signal().
    pid_t pid() const { return pid_; }

    // Whether the child has not ended yet. Reaps it without blocking once it has ended and
    // records its exit status.
    bool isRunning();

    // Whether the child has ended, without reaping it: its identifier (and its group's) stays
    // reserved until it is reaped.
    bool hasEnded();

    // Sends signalNumber (0 tests for existence) while the child is unreaped, a zombie
    // included. Returns false, sending nothing, once it has been reaped or when kill fails.
    bool signal(int signalNumber);

    // As signal(), to every process of the child's group when it leads one.
    bool signalGroup(int signalNumber);

    // Blocks until the child has ended, reaps it and returns its exit status (the recorded
    // one when already reaped; -1 for a moved-from Child).
    std::int32_t wait();

    // Waits until the child has ended and reaps it (true), or until deadline or a raised
    // stopEarly (false). Looks at growing intervals, from a few microseconds up to
    // longestPause, so a child that is just dying is seen at once.
    bool awaitExit(std::chrono::steady_clock::time_point deadline, std::chrono::nanoseconds longestPause,
                   const Cancellation* stopEarly = nullptr);

    // Waits until the child has ended (true) or timeLimit has passed (false); as awaitExit.
    bool awaitExitWithin(std::chrono::nanoseconds timeLimit, std::chrono::nanoseconds longestPause,
                         const Cancellation* stopEarly = nullptr);

    // Asks the child to end: SIGTERM, then SIGINT, then SIGKILL, each followed by a wait of
    // its time, stopping at the first step after which the child has ended (and is reaped).
    // Only the child itself is signalled, and only while it is unreaped. Returns whether it
    // has ended.
    bool stop(const StopWaits& waits = {});

    // The exit status once the child has been reaped. -1 when it was reaped by someone
    // else (for instance with SIGCHLD ignored), so its status could not be seen.
    std::optional<std::int32_t> exitStatus() const { return exitStatus_; }

    // The signal that ended the child once it has been reaped; 0 when it exited.
    int endingSignal() const { return endingSignal_; }

private:
    Child(pid_t pid, bool ownGroup);
    Child(pid_t pid, ChildGroupRegistration registration);
    bool unreaped() const { return pid_ > 0 && !exitStatus_; }
    // Reaps the child when it has ended (or always, blocking, when block is set).
    void reap(bool block);
    void killAndReap();

    pid_t pid_ = -1;
    bool ownGroup_ = false;
    std::optional<std::int32_t> exitStatus_;
    int endingSignal_ = 0;
    ChildGroupRegistration registration_;
};

}  // namespace tessamir
