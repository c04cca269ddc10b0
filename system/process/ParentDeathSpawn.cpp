#include "system/process/ParentDeathSpawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/Pipe.h"
#include "platform/UniqueFd.h"

extern char** environ;

namespace tessamir {

#ifdef __linux__

namespace {

[[noreturn]] void reportAndExit(int reportFd, int errorNumber) {
    while (::write(reportFd, &errorNumber, sizeof errorNumber) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// In the forked child: only async-signal-safe calls from here to exec.
[[noreturn]] void becomeTool(const char* executable, char* const* argv, ChildOutputs outputs, pid_t parent,
                             int reportFd) {
    const auto fail = [reportFd](int errorNumber) { reportAndExit(reportFd, errorNumber); };
    if (::setpgid(0, 0) != 0) fail(errno);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // The parent may have died before the signal was armed.
    if (::getppid() != parent) fail(ESRCH);
    const int targets[2] = {STDOUT_FILENO, STDERR_FILENO};
    const int sources[2] = {outputs.stdoutFd, outputs.stderrFd};
    for (int i = 0; i < 2; ++i) {
        int fd = sources[i];
        if (fd < 0) {
            fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (fd < 0) fail(errno);
        }
        if (fd != targets[i] && ::dup2(fd, targets[i]) < 0) fail(errno);
        if (fd == targets[i]) ::fcntl(fd, F_SETFD, 0);
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(executable, argv, environ);
    reportAndExit(reportFd, errno);
}

}  // namespace

Expected<StartedGroupLeader> spawnKilledWithParent(const std::string& executable, const std::vector<char*>& argv,
                                                   ChildOutputs outputs) {
    // exec's outcome comes back through a close-on-exec pipe: end of file means it succeeded.
    UniqueFd reportRead, reportWrite;
    if (const int failure = makeCloseOnExecPipe(reportRead, reportWrite)) return launchError(executable, failure);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return launchError(executable, errno);
    if (pid == 0) becomeTool(executable.c_str(), argv.data(), outputs, parent, reportWrite.get());
    // Also here, so that the group exists before anyone signals it; registered while the
    // child cannot have reached exec yet (it waits for nothing, but it has not told us).
    ::setpgid(pid, pid);
    StartedGroupLeader started{pid, ChildGroupRegistration(pid)};
    reportWrite.reset();

    int errorNumber = 0;
    ssize_t n;
    do {
        n = ::read(reportRead.get(), &errorNumber, sizeof errorNumber);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof errorNumber)) {
        started.registration.release();
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return launchError(executable, errorNumber);
    }
    return started;
}

#else

Expected<StartedGroupLeader> spawnKilledWithParent(const std::string& executable, const std::vector<char*>&,
                                                   ChildOutputs) {
    return launchError(executable, ENOSYS);
}

#endif

}  // namespace tessamir
