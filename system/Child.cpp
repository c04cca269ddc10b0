#include "system/Child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace tessamir {
namespace {

// strerror_r comes in a GNU and an XSI flavour; accept either.
[[maybe_unused]] const char* reasonText(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* reasonText(int xsiResult, const char* buffer) {
    return xsiResult == 0 ? buffer : "Unknown error";
}

std::int32_t decodeWaitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return kSignalExitStatusBase + WTERMSIG(status);
    return -1;
}

// waitpid retried on EINTR; the recorded status is -1 when the child is no longer ours.
// Returns nullopt while the child runs (only with WNOHANG).
std::optional<std::int32_t> reap(pid_t pid, int options) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, options);
        if (r == pid) return decodeWaitStatus(status);
        if (r == 0) return std::nullopt;
        if (errno != EINTR) return -1;
    }
}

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
    SpawnAttributes() {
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

Expected<Child> Child::spawn(const std::string& executable, const std::vector<std::string>& arguments,
                             ChildOutputs outputs) {
    // An argument is a C string for the child: one holding a NUL would reach it cut short,
    // naming something else than what was asked for.
    const auto holdsNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (holdsNul(executable)) return launchError(executable.substr(0, executable.find('\0')), EINVAL);
    for (const std::string& argument : arguments)
        if (holdsNul(argument)) return launchError(executable, EINVAL);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    FileActions actions;
    actions.route(outputs.stdoutFd, STDOUT_FILENO);
    actions.route(outputs.stderrFd, STDERR_FILENO);
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
    actions.inherit(STDIN_FILENO);
#endif
    if (actions.failure() != 0) return launchError(executable, actions.failure());
    SpawnAttributes attributes;
    if (attributes.failure() != 0) return launchError(executable, attributes.failure());

    pid_t pid = -1;
    const int failure = posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (failure != 0) return launchError(executable, failure);
    return Child(pid);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exitStatus_(std::exchange(other.exitStatus_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        killAndReap();
        pid_ = std::exchange(other.pid_, -1);
        exitStatus_ = std::exchange(other.exitStatus_, std::nullopt);
    }
    return *this;
}

Child::~Child() { killAndReap(); }

void Child::killAndReap() {
    if (!unreaped()) return;
    ::kill(pid_, SIGKILL);
    exitStatus_ = reap(pid_, 0);
}

bool Child::isRunning() {
    if (!unreaped()) return false;
    exitStatus_ = reap(pid_, WNOHANG);
    return !exitStatus_;
}

bool Child::signal(int signalNumber) {
    if (!unreaped()) return false;
    return ::kill(pid_, signalNumber) == 0;
}

std::int32_t Child::wait() {
    if (pid_ <= 0) return -1;
    if (!exitStatus_) exitStatus_ = reap(pid_, 0);
    return *exitStatus_;
}

}  // namespace tessamir
