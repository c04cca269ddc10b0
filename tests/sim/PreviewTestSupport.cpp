/*
 * Runs the world's qlmanage as a child process with its output on pipes, and looks up processes
 * through the world's ps and through /proc. Constructing a Preview forks, execs and then waits for
 * the header that previewHeader predicts, so a test normally continues with the preview already
 * started. The child is reaped by end(), which the destructor calls with SIGKILL if no test did.
 * The reads share one helper with a time limit, so a silent child cannot hang a test.
 */
#include "tests/sim/PreviewTestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/sim/SimTestSupport.h"

namespace tessamir::simtest {
namespace {

constexpr auto kSafetyLimit = std::chrono::seconds(30);
constexpr int kStrayDescriptor = 9;

// Reads from fd until `expected` bytes arrived, the end of the stream, or the safety limit.
std::string readUpTo(int fd, std::size_t expected) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
    while (out.size() < expected && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is checked again even when nothing
        // arrives.
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buf[512];
        // Never asks for more than is still expected: bytes beyond that stay in the pipe for the
        // next reader.
        const ssize_t n = read(fd, buf, std::min(sizeof buf, expected - out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Splits what follows the command name, so index 0 is the state: "42 (a b) S 1 42 42" gives S, 1,
// 42, 42. Empty when the process has no readable stat file.
std::vector<std::string> statFields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return {};
    // The name may itself hold spaces and parentheses, so only the last ")" surely ends it.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;  // state, ppid, pgrp, session, ...
}

struct PsLine {
    pid_t pid = 0;
    std::string tty;
    std::string command;
};

std::vector<PsLine> psLines(const std::string& worldRoot) {
    const RunResult ps = run(worldRoot + "/bin/ps", {"auxww"});
    if (ps.exitCode != 0) throw std::runtime_error("ps auxww failed: " + ps.err);
    std::vector<PsLine> lines;
    std::istringstream in(ps.out);
    std::string line;
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
        // USER PID %CPU %MEM VSZ RSS TTY STAT START TIME COMMAND
        std::istringstream fields(line);
        // The ten columns before COMMAND hold no spaces; the rest of the line is taken whole,
        // since a command has spaces of its own.
        std::string field[10];
        for (std::string& f : field) fields >> f;
        std::string command;
        std::getline(fields, command);
        const auto start = command.find_first_not_of(" \t");
        PsLine parsed;
        parsed.pid = static_cast<pid_t>(std::strtol(field[1].c_str(), nullptr, 10));
        parsed.tty = field[6];
        parsed.command = start == std::string::npos ? "" : command.substr(start);
        lines.push_back(std::move(parsed));
    }
    return lines;
}

}  // namespace

std::vector<ExtensionProcessLine> extensionProcesses(const std::string& worldRoot) {
    std::vector<ExtensionProcessLine> out;
    for (const PsLine& line : psLines(worldRoot)) {
        // The added slash keeps a world at /tmp/w1 from claiming the processes of /tmp/w10.
        if (line.command.starts_with(worldRoot + "/") && line.command.find(".appex") != std::string::npos)
            out.push_back({line.pid, line.tty, line.command});
    }
    return out;
}

// Empty when ps does not list the pid.
std::string ttyOf(const std::string& worldRoot, pid_t pid) {
    for (const PsLine& line : psLines(worldRoot)) {
        if (line.pid == pid) return line.tty;
    }
    return "";
}

std::string previewHeader(const std::vector<std::string>& files) {
    std::string header = "Testing Quick Look preview with files:\n";
    for (const std::string& f : files) header += "\t" + f + "\n";
    return header;
}

Preview::Preview(const std::string& worldRoot, const std::vector<std::string>& files, bool onTerminal) {
    const std::string exe = worldRoot + "/usr/bin/qlmanage";
    std::vector<std::string> args{exe, "-p"};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change until the exec. The
    // array is built before the fork because allocating is not async-signal-safe.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string terminal;
    if (onTerminal) {
        // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
        terminalFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminalFd_ < 0 || grantpt(terminalFd_) != 0 || unlockpt(terminalFd_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        terminal = ptsname(terminalFd_);
    }
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");

    // Taken before the fork so the child can tell whether its parent died before prctl took
    // effect; no death signal would come then.
    const pid_t self = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec. A test that dies takes its
        // preview along (and the preview its extension).
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != self) _exit(127);
        int in = -1;
        if (!terminal.empty()) {
            // A session leader opening a terminal makes it its controlling terminal.
            if (setsid() < 0) _exit(127);
            in = open(terminal.c_str(), O_RDWR);
        } else {
            in = open("/dev/null", O_RDONLY);
        }
        if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
        if (in > 2) close(in);
        // A careless parent's descriptor, left open across exec: it must not reach the extension.
        if (dup2(err[1], kStrayDescriptor) < 0) _exit(127);
        // The signal mask survives exec, so signals blocked in the test would stay blocked in the
        // preview.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held these write ends, its reads would never see the end of the stream.
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    // Returns short if the child exits early, as after a failed exec, or stays silent until the
    // safety limit; the constructor does not throw for that.
    header_ = readUpTo(outFd_, previewHeader(files).size());
}

Preview::~Preview() {
    if (!reaped_) end(SIGKILL);
    for (const int fd : {outFd_, errFd_, terminalFd_}) {
        if (fd >= 0) close(fd);
    }
}

// Sends the signal and blocks until the child is reaped. Setting reaped_ stops the destructor from
// signalling a pid that may by then belong to another process.
int Preview::end(int sig) {
    kill(pid_, sig);
    const int status = waitFor(pid_);
    reaped_ = true;
    return status;
}

// Collects chunks of up to 4096 bytes until a read brings nothing, which means the end of the
// stream, an error or a full safety limit of silence.
std::string Preview::errors() {
    std::string all;
    for (;;) {
        const std::string more = readUpTo(errFd_, 4096);
        if (more.empty()) return all;
        all += more;
    }
}

bool endsWithin(pid_t pid, int limitMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
    while (isRunning(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Field 1 after the name is the parent; -1 when the process is gone.
pid_t parentOf(pid_t pid) {
    const auto f = statFields(pid);
    return f.size() > 1 ? static_cast<pid_t>(std::strtol(f[1].c_str(), nullptr, 10)) : -1;
}

// Field 3 is the session id, which equals the pid for a preview started on a terminal, since it
// called setsid.
pid_t sessionOf(pid_t pid) {
    const auto f = statFields(pid);
    return f.size() > 3 ? static_cast<pid_t>(std::strtol(f[3].c_str(), nullptr, 10)) : -1;
}

}  // namespace tessamir::simtest
