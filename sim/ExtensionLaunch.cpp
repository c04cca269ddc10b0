#include "sim/ExtensionLaunch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/UniqueFd.h"
#include "sim/ExtensionProcess.h"

extern char** environ;

namespace tessamir::sim {
namespace {

// The descriptor the extension finds its readiness pipe on.
constexpr int kReadyFd = 3;

// The inherited environment with the host variables set for this start.
std::vector<std::string> extensionEnvironment() {
    const std::string host = std::string(kHostPidVariable) + "=";
    const std::string ready = std::string(kReadyFdVariable) + "=";
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with(host) && !entry.starts_with(ready)) out.emplace_back(entry);
    }
    out.push_back(host + std::to_string(getpid()));
    out.push_back(ready + std::to_string(kReadyFd));
    return out;
}

// Owns the spawn attributes for the duration of one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int failed = 0;

    explicit SpawnSetup(int readyWriteEnd) {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
        const auto check = [this](int rc) {
            if (rc != 0 && failed == 0) failed = rc;
        };
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            check(posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0));
        check(posix_spawn_file_actions_adddup2(&actions, readyWriteEnd, kReadyFd));
        check(posix_spawn_file_actions_addclosefrom_np(&actions, kReadyFd + 1));
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        check(posix_spawnattr_setsigdefault(&attr, &all));
        check(posix_spawnattr_setsigmask(&attr, &none));
        check(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

Error launchError(const std::string& executable, int err) {
    return Error{kLaunchErrorDomain, err, "cannot start " + executable + ": " + std::strerror(err)};
}

// Until every write end is closed, or the wait is over.
void awaitEndOfStream(int fd, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

}  // namespace

Expected<pid_t> startExtensionProcess(const std::string& executable, std::chrono::milliseconds readyWait) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return launchError(executable, errno);
    UniqueFd readEnd(ends[0]);
    // Above the standard streams, so the /dev/null opens cannot land on it.
    UniqueFd writeEnd(fcntl(ends[1], F_DUPFD_CLOEXEC, kReadyFd + 1));
    const int dupError = errno;
    close(ends[1]);
    if (writeEnd.get() < 0) return launchError(executable, dupError);

    SpawnSetup setup(writeEnd.get());
    if (setup.failed) return launchError(executable, setup.failed);

    std::vector<std::string> env = extensionEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = executable;
    char* argv[] = {arg0.data(), nullptr};

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attr, argv, envp.data());
    if (rc != 0) return launchError(executable, rc);
    writeEnd.reset();
    awaitEndOfStream(readEnd.get(), readyWait);
    return pid;
}

}  // namespace tessamir::sim
