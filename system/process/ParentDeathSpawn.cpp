#include "system/process/ParentDeathSpawn.h"

#include <cerrno>
#include <csignal>
#include <new>

#ifdef __linux__
#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

extern char** environ;

namespace tessamir {

#ifdef __linux__

namespace {

// The child shares the parent's memory until exec (CLONE_VM | CLONE_VFORK), so its start
// costs the same at any size of the product, where fork copies every page table. It must
// then write nothing the parent owns: not errno (the parent thread's, through the shared
// thread pointer), not a libc lock, not a sanitizer's shadow. So from the clone to the exec
// it makes only raw system calls, and keeps its state on a stack of its own.

#if defined(__x86_64__)
[[gnu::always_inline]] inline long rawCall(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
    return result;
}
#elif defined(__aarch64__)
[[gnu::always_inline]] inline long rawCall(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    return x0;
}
#else
#error "a raw system call is needed for this processor"
#endif

// A raw call's result: -errno on failure.
inline bool failed(long result) { return result < 0 && result > -4096; }

template <typename T>
long word(T value) {
    return (long)value;  // pointers and descriptors alike, as the kernel takes them
}

// The kernel's own sigaction layout (not libc's), for the raw rt_sigaction call.
struct KernelSigaction {
    void* handler;
    unsigned long flags;
    void* restorer;
    unsigned long mask;
};
constexpr long kSigsetBytes = sizeof(unsigned long);
constexpr int kLastSignal = 64;

// What the child needs, kept at the base of its own stack; the child writes only failure.
struct ChildStart {
    const char* executable;
    char* const* argv;
    char* const* envp;
    int sources[2];
    pid_t parent;
    int failure;  // exec's errno, or that of the step that failed
};

// 16 KiB hold the frames below, the libc clone trampoline's and a signal frame's margin.
constexpr std::size_t kChildStackBytes = 16 * 1024;

[[noreturn, gnu::always_inline]] inline void failWith(ChildStart* start, long result) {
    start->failure = static_cast<int>(-result);
    rawCall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// Runs in the child, on its own stack, until exec.
[[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) int becomeTool(void* argument) {
    ChildStart* start = static_cast<ChildStart*>(argument);
    long r = rawCall(SYS_setpgid, 0, 0);
    if (failed(r)) failWith(start, r);
    r = rawCall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    if (failed(r)) failWith(start, r);
    // The parent may have died before the signal was armed.
    if (rawCall(SYS_getppid) != start->parent) failWith(start, -ESRCH);

    static constexpr char kNullDevice[] = "/dev/null";
    for (int target = STDOUT_FILENO; target <= STDERR_FILENO; ++target) {
        long fd = start->sources[target - STDOUT_FILENO];
        if (fd < 0) {
            fd = rawCall(SYS_openat, AT_FDCWD, word(kNullDevice), O_WRONLY | O_CLOEXEC);
            if (failed(fd)) failWith(start, fd);
        }
        r = fd == target ? rawCall(SYS_fcntl, fd, F_SETFD, 0) : rawCall(SYS_dup3, fd, target, 0);
        if (failed(r)) failWith(start, r);
    }

    // Every handler of the product back to its default, so that a signal arriving once the
    // mask is cleared cannot run product code in this child; SIGPIPE too, which the product
    // ignores. Other ignored signals stay ignored, as exec keeps them.
    KernelSigaction byDefault{};  // handler SIG_DFL
    for (int s = 1; s <= kLastSignal; ++s) {
        if (s == SIGKILL || s == SIGSTOP) continue;
        KernelSigaction current{};
        if (failed(rawCall(SYS_rt_sigaction, s, 0, word(&current), kSigsetBytes))) continue;
        const bool ignored = current.handler == reinterpret_cast<void*>(SIG_IGN);
        const bool byDefaultAlready = current.handler == reinterpret_cast<void*>(SIG_DFL);
        if (byDefaultAlready || (ignored && s != SIGPIPE)) continue;
        rawCall(SYS_rt_sigaction, s, word(&byDefault), 0, kSigsetBytes);
    }
    const unsigned long none = 0;
    rawCall(SYS_rt_sigprocmask, SIG_SETMASK, word(&none), 0, kSigsetBytes);

    r = rawCall(SYS_execve, word(start->executable), word(start->argv), word(start->envp));
    failWith(start, r);
}

}  // namespace

Expected<StartedGroupLeader> spawnKilledWithParent(const std::string& executable, const std::vector<char*>& argv,
                                                   ChildOutputs outputs) {
    // The child's stack lies in this frame, below everything this thread uses, and the
    // thread waits (CLONE_VFORK) until the child has exec'd or ended.
    alignas(64) unsigned char stack[kChildStackBytes];
    ChildStart* start = new (stack) ChildStart{executable.c_str(), argv.data(), environ,
                                               {outputs.stdoutFd, outputs.stderrFd}, ::getpid(), 0};

    // Every signal blocked, libc's own too, so that no handler of the product runs in the
    // child before it has put them back to their defaults.
    const unsigned long all = ~0UL;
    unsigned long previous = 0;
    rawCall(SYS_rt_sigprocmask, SIG_SETMASK, word(&all), word(&previous), kSigsetBytes);
    const pid_t pid = ::clone(becomeTool, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, start);
    const int cloneFailure = errno;
    // Registered before the mask is restored: an end signal held back meanwhile finds the
    // group. The child set its group up before exec, and it has exec'd by now.
    StartedGroupLeader started;
    if (pid > 0 && start->failure == 0) started = StartedGroupLeader{pid, ChildGroupRegistration(pid)};
    rawCall(SYS_rt_sigprocmask, SIG_SETMASK, word(&previous), 0, kSigsetBytes);

    if (pid < 0) return launchError(executable, cloneFailure);
    if (start->failure != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return launchError(executable, start->failure);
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
