#include "sim/PreviewSession.h"

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/FileIO.h"

namespace tessamir::sim {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndSignals) sigaddset(&set, s);
    return set;
}

// Extension processes started for this preview. They also die with the session on their
// own (parent-death signal), but a clean end reaps them here.
class ExtensionChildren {
public:
    void add(pid_t pid) { pids_.push_back(pid); }
    void stopAll() {
        for (const pid_t pid : pids_) kill(pid, SIGTERM);
        for (const pid_t pid : pids_) {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pids_.clear();
    }

private:
    std::vector<pid_t> pids_;
};

// Blocks until one of the end signals arrives; returns it.
int awaitEndSignal(const sigset_t& set) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) == 0) return sig;
    }
}

}  // namespace

int runPreviewSession(const std::string& /*worldRoot*/, const std::vector<std::string>& files) {
    // An inherited "ignore" would make the preview unstoppable.
    for (const int s : kEndSignals) signal(s, SIG_DFL);
    const sigset_t set = endSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);

    std::string header = "Testing Quick Look preview with files:\n";
    for (const std::string& f : files) header += "\t" + f + "\n";
    writeAll(STDOUT_FILENO, header);

    ExtensionChildren children;
    const int sig = awaitEndSignal(set);
    children.stopAll();

    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    return 128 + sig;
}

}  // namespace tessamir::sim
