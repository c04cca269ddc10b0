#include "system/process/Child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "system/process/ParentDeathSpawn.h"

extern char** environ;

namespace tessamir {
namespace {

// strerror_r comes in a GNU and an XSI flavour; accept either.
[[maybe_unused]] const char* reasonText(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* reasonText(int xsiResult, const char* buffer) {
    return xsiResult == 0 ? buffer : "Unknown error";
}

struct Ending {
    std::int32_t status = -1;
    int signal = 0;
};

Ending decodeWaitStatus(int status) {
    if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
    if (WIFSIGNALED(status)) return {kSignalExitStatusBase + WTERMSIG(status), WTERMSIG(status)};
    return {};
}

// waitpid retried on EINTR; the status is -1 when the child is no longer ours.
// Returns nullopt while the child runs (only with WNOHANG).
std::optional<Ending> reapPid(pid_t pid, int options) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, options);
        if (r == pid) return decodeWaitStatus(status);
        if (r == 0) return std::nullopt;
        if (errno != EINTR) return Ending{};
    }
}

enum class Look { running, ended, gone };

// Whether pid runs, has ended (a zombie of ours, its identifier still reserved), or is no
// child of ours any more; waits for its end when block is set. Leaves it unreaped.
Look lookUnreaped(pid_t pid, bool block) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) == 0)
            return info.si_pid == pid ? Look::ended : Look::running;
        if (errno != EINTR) return Look::gone;
    }
}

// Whether pid has ended (or is no child of ours any more), leaving it unreaped.
bool endedUnreaped(pid_t pid) { return lookUnreaped(pid, false) != Look::running; }

class FileActions {
public:
    FileActions() {
        failure_ = posix_spawn_file_actions_init(&actions_);
        initialised_ = failure_ == 0;
    }
    ~FileActions() {
        if (initialised_) posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // Puts fd (or the null device when negative) on target in the child.
    void route(int fd, int target) {
        if (failure_ != 0) return;
        failure_ = fd >= 0 ? posix_spawn_file_actions_adddup2(&actions_, fd, target)
                           : posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_WRONLY, 0);
    }
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
    // Keeps fd open in the child although every other descriptor is closed there.
    void inherit(int fd) {
        if (failure_ == 0) failure_ = posix_spawn_file_actions_addinherit_np(&actions_, fd);
    }
#endif
    int failure() const { return failure_; }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    int failure_ = 0;
    bool initialised_ = false;
};

class SpawnAttributes {
public:
    explicit SpawnAttributes(bool ownProcessGroup) {
        failure_ = posix_spawnattr_init(&attr_);
        initialised_ = failure_ == 0;
        // SIGPIPE is ignored in the product; a tool must die of a closed pipe as usual.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t emptyMask;
        sigemptyset(&emptyMask);
        if (failure_ == 0) failure_ = posix_spawnattr_setsigdefault(&attr_, &defaults);
        if (failure_ == 0) failure_ = posix_spawnattr_setsigmask(&attr_, &emptyMask);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (ownProcessGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            if (failure_ == 0) failure_ = posix_spawnattr_setpgroup(&attr_, 0);
        }
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
        // Only the routed standard streams reach the child, whatever another thread opened.
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
        if (failure_ == 0) failure_ = posix_spawnattr_setflags(&attr_, flags);
    }
    ~SpawnAttributes() {
        if (initialised_) posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    int failure() const { return failure_; }
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_{};
    int failure_ = 0;
    bool initialised_ = false;
};

}  // namespace

Error launchError(const std::string& executable, int errorNumber) {
    char buffer[256] = {};
    const char* reason = reasonText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    return Error{kLaunchErrorDomain, errorNumber, "Couldn't launch " + executable + ": " + reason};
}

std::optional<std::string> refusedForNul(const std::string& executable, const std::vector<std::string>& arguments) {
    const auto holdsNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (holdsNul(executable)) return "the executable's path holds a NUL byte";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (holdsNul(arguments[i]))
            return "argument " + std::to_string(i + 1) + " holds a NUL byte after \"" +
                   arguments[i].substr(0, arguments[i].find('\0')) + "\"";
    return std::nullopt;
}

Expected<Child> Child::spawn(const std::string& executable, const std::vector<std::string>& arguments,
                             ChildOutputs outputs) {
    return spawn(executable, arguments, ChildOptions{outputs});
}

Expected<Child> Child::spawn(const std::string& executable, const std::vector<std::string>& arguments,
                             const ChildOptions& options) {
    // An argument is a C string for the child: one holding a NUL would reach it cut short,
    // naming something else than what was asked for.
    if (auto refused = refusedForNul(executable, arguments)) {
        const std::string shown = executable.substr(0, executable.find('\0'));
        return Error{kLaunchErrorDomain, EINVAL, "Couldn't launch " + shown + ": " + *refused};
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const bool ownGroup = options.ownProcessGroup || options.killedWithParent;
    if (options.killedWithParent && kParentDeathSignalAvailable) {
        Expected<StartedGroupLeader> started = spawnKilledWithParent(executable, argv, options.outputs);
        if (!started) return started.error();
        return Child(started->pid, std::move(started->registration));
    }

    FileActions actions;
    actions.route(options.outputs.stdoutFd, STDOUT_FILENO);
    actions.route(options.outputs.stderrFd, STDERR_FILENO);
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
    actions.inherit(STDIN_FILENO);
#endif
    if (actions.failure() != 0) return launchError(executable, actions.failure());
    SpawnAttributes attributes(ownGroup);
    if (attributes.failure() != 0) return launchError(executable, attributes.failure());

    pid_t pid = -1;
    const int failure = posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (failure != 0) return launchError(executable, failure);
    return Child(pid, ownGroup);
}

Child::Child(pid_t pid, bool ownGroup)
    : pid_(pid), ownGroup_(ownGroup), registration_(ownGroup ? ChildGroupRegistration(pid) : ChildGroupRegistration()) {}

Child::Child(pid_t pid, ChildGroupRegistration registration)
    : pid_(pid), ownGroup_(true), registration_(std::move(registration)) {}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      ownGroup_(std::exchange(other.ownGroup_, false)),
      exitStatus_(std::exchange(other.exitStatus_, std::nullopt)),
      endingSignal_(std::exchange(other.endingSignal_, 0)),
      registration_(std::move(other.registration_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        killAndReap();
        pid_ = std::exchange(other.pid_, -1);
        ownGroup_ = std::exchange(other.ownGroup_, false);
        exitStatus_ = std::exchange(other.exitStatus_, std::nullopt);
        endingSignal_ = std::exchange(other.endingSignal_, 0);
        registration_ = std::move(other.registration_);
    }
    return *this;
}

Child::~Child() { killAndReap(); }

void Child::reap(bool block) {
    if (!unreaped()) return;
    const Look look = lookUnreaped(pid_, block);
    if (look == Look::running) return;
    // What the leader left behind in its group ends with it. Only while the ended leader is
    // still unreaped is its identifier sure to name no other group.
    if (ownGroup_ && look == Look::ended) ::kill(-pid_, SIGKILL);
    // Out of the registry before the identifier is given back to the system.
    registration_.release();
    const std::optional<Ending> ending = reapPid(pid_, 0);
    exitStatus_ = ending->status;
    endingSignal_ = ending->signal;
}

void Child::killAndReap() {
    if (!unreaped()) return;
    signalGroup(SIGKILL);
    reap(true);
}

bool Child::isRunning() {
    reap(false);
    return unreaped();
}

bool Child::hasEnded() { return !unreaped() || endedUnreaped(pid_); }

bool Child::signal(int signalNumber) {
    if (!unreaped()) return false;
    return ::kill(pid_, signalNumber) == 0;
}

bool Child::signalGroup(int signalNumber) {
    if (!unreaped()) return false;
    return ::kill(ownGroup_ ? -pid_ : pid_, signalNumber) == 0;
}

std::int32_t Child::wait() {
    if (pid_ <= 0) return -1;
    reap(true);
    return *exitStatus_;
}

bool Child::awaitExit(std::chrono::steady_clock::time_point deadline, std::chrono::nanoseconds longestPause,
                      const Cancellation* stopEarly) {
    constexpr std::chrono::nanoseconds kFirstPause{20'000};
    const std::chrono::nanoseconds longest = std::max(longestPause, kFirstPause);
    std::chrono::nanoseconds pause = kFirstPause;
    for (;;) {
        if (!isRunning()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || (stopEarly && stopEarly->isCancelled())) return false;
        const auto step = std::min<std::chrono::nanoseconds>(pause, deadline - now);
        if (stopEarly)
            stopEarly->pause(step);
        else
            std::this_thread::sleep_for(step);
        pause = std::min(pause * 2, longest);
    }
}

bool Child::awaitExitWithin(std::chrono::nanoseconds timeLimit, std::chrono::nanoseconds longestPause,
                            const Cancellation* stopEarly) {
    return awaitExit(std::chrono::steady_clock::now() + timeLimit, longestPause, stopEarly);
}

bool Child::stop(const StopWaits& waits) {
    if (!isRunning()) return true;
    signal(SIGTERM);
    if (awaitExitWithin(waits.afterTerminate, waits.pollInterval)) return true;
    signal(SIGINT);
    if (awaitExitWithin(waits.afterInterrupt, waits.pollInterval)) return true;
    signal(SIGKILL);
    return awaitExitWithin(waits.afterKill, waits.pollInterval);
}

}  // namespace tessamir
