#include "tests/support/RunProgram.h"

#include <fcntl.h>
#include <termios.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace tessamir::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts argv with the given descriptors as its standard streams (-1: /dev/null); the
// posix_spawn error number when it cannot.
int start(const std::vector<std::string>& argv, int inFd, int outFd, int errFd,
          const std::vector<std::string>& extraEnvironment, pid_t& pid) {
    if (argv.empty()) return EINVAL;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inFd >= 0) posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // The child starts with default dispositions and nothing blocked, whatever the test did.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    // An entry given replaces this process's own of the same name (the first one counts).
    const auto given = [&extraEnvironment](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        for (const std::string& extra : extraEnvironment)
            if (std::string_view(extra).substr(0, extra.find('=')) == name) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!given(*e)) env.emplace_back(*e);
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    auto av = pointers(args);
    auto envp = pointers(env);
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, &attr, av.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

// Reaps pid within the limit (killing it past the limit); the raw status, or -1.
int reap(pid_t pid, Clock::time_point deadline, bool* timedOut, long* peakKiB) {
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return -1;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            if (timedOut) *timedOut = true;
            while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
#if defined(__APPLE__)
    if (peakKiB) *peakKiB = usage.ru_maxrss / 1024;  // bytes there
#else
    if (peakKiB) *peakKiB = usage.ru_maxrss;
#endif
    return status;
}

void closeAll(std::initializer_list<int> fds) {
    for (int fd : fds) {
        if (fd >= 0) close(fd);
    }
}

// A pseudo-terminal in raw mode: its controller side in ends[0], its terminal side in ends[1].
bool openRawTerminal(int ends[2]) {
    ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0) return false;
    const char* name = grantpt(ends[0]) == 0 && unlockpt(ends[0]) == 0 ? ptsname(ends[0]) : nullptr;
    ends[1] = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios mode{};
    if (ends[1] < 0 || tcgetattr(ends[1], &mode) != 0) return false;
    cfmakeraw(&mode);
    return tcsetattr(ends[1], TCSANOW, &mode) == 0;
}

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    ProgramResult result;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    if ((options.outputOnTerminal ? !openRawTerminal(outPipe) : pipe2(outPipe, O_CLOEXEC) != 0) ||
        pipe2(errPipe, O_CLOEXEC) != 0 ||
        (options.input && pipe2(inPipe, O_CLOEXEC) != 0)) {
        closeAll({outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]});
        result.err = "cannot make pipes: " + std::string(std::strerror(errno));
        return result;
    }
    pid_t pid = -1;
    const int rc = start(argv, inPipe[0], outPipe[1], errPipe[1], options.environment, pid);
    closeAll({outPipe[1], errPipe[1], inPipe[0]});
    if (rc != 0) {
        closeAll({outPipe[0], errPipe[0], inPipe[1]});
        result.err = "cannot start " + (argv.empty() ? std::string("nothing") : argv[0]) + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;

    // Input, output and error are served together so that no pipe fills and stalls the child.
    std::size_t written = 0;
    if (inPipe[1] >= 0) fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    if (inPipe[1] >= 0 && options.input->empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    // A child that leaves before reading all its input must not kill the test with SIGPIPE.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = Clock::now() + options.timeLimit;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        const int n = poll(fds, 3, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = write(fds[2].fd, options.input->data() + written, options.input->size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == options.input->size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    closeAll({fds[0].fd, fds[1].fd, fds[2].fd});
    const timespec now{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    bool killedLate = false;
    const int status = reap(pid, Clock::now() + options.timeLimit, &killedLate, &result.peakResidentKiB);
    result.timedOut = result.timedOut || killedLate;
    if (status >= 0 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (status >= 0 && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

pid_t startProgram(const std::vector<std::string>& argv, int stdoutFd, const std::vector<std::string>& environment) {
    pid_t pid = -1;
    return start(argv, -1, stdoutFd, -1, environment, pid) == 0 ? pid : -1;
}

int waitForProgram(pid_t pid, std::chrono::milliseconds timeLimit) {
    if (pid <= 0) return -1;  // never any child but this one
    return reap(pid, Clock::now() + timeLimit, nullptr, nullptr);
}

}  // namespace tessamir::testing
