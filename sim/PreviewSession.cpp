#include "sim/PreviewSession.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/SystemRoot.h"
#include "platform/TypeCatalog.h"
#include "sim/Errors.h"
#include "sim/ExtensionBundle.h"
#include "sim/ExtensionLaunch.h"
#include "sim/FileIO.h"
#include "sim/Paths.h"
#include "sim/PreviewChoice.h"
#include "sim/Registry.h"
#include "sim/StandIn.h"

namespace tessamir::sim {
namespace {

constexpr const char* kTool = "qlmanage";
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// How long an extension may take to report that it runs, and to end after SIGTERM
// before it is killed.
constexpr std::chrono::milliseconds kExtensionStartWait{5000};
constexpr std::chrono::milliseconds kExtensionStopGrace{2000};
constexpr std::chrono::milliseconds kReapPoll{5};

sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndSignals) sigaddset(&set, s);
    return set;
}

// True once pid has been reaped (or was never ours).
bool reaped(pid_t pid) {
    for (;;) {
        const pid_t got = waitpid(pid, nullptr, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) return true;
        if (got == 0) return false;
    }
}

// Extension processes started for this preview. They also die with the session on their
// own (parent-death signal), but a clean end stops and reaps them here.
class ExtensionChildren {
public:
    void add(pid_t pid) { pids_.push_back(pid); }

    // SIGTERM, then SIGKILL for any still running after `grace`; every child reaped.
    void stopAll(std::chrono::milliseconds grace) {
        for (const pid_t pid : pids_) kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (const pid_t pid : pids_) {
            while (!reaped(pid)) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    kill(pid, SIGKILL);
                    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                    }
                    break;
                }
                const timespec pause{0, static_cast<long>(std::chrono::nanoseconds(kReapPoll).count())};
                nanosleep(&pause, nullptr);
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

void warn(const std::string& message) { printError(kTool, message); }

// Starts the extension that serves `file`, if any claims it.
void serve(const std::string& worldRoot, const Registry& registry, const std::string& file, ExtensionChildren& children) {
    const TypeCatalog catalog = loadTypeCatalog(SystemRoot(worldRoot));
    const std::vector<std::string> tree = catalog.typeTreeOfFile(file);
    if (tree.empty()) return;
    const auto declared = [&worldRoot](const Registration& r) -> std::vector<std::string> {
        if (!isCanonicalAbsolutePath(r.path)) return {};
        return readExtensionBundle(worldRoot, r.path).contentTypes;
    };
    const auto chosen = servingRegistration(registry, tree, declared);
    if (!chosen) return;

    const Registration& r = registry.registrations[*chosen];
    const ExtensionBundle bundle = readExtensionBundle(worldRoot, r.path);
    if (!bundle.executable) {
        warn("preview extension " + r.bundleID + " at " + r.path + " names no executable; nothing served");
        return;
    }
    auto started = startExtensionProcess(worldRoot + *bundle.executable, kExtensionStartWait);
    if (!started) {
        warn("preview extension " + r.bundleID + " not served: " + started.error().description);
        return;
    }
    children.add(*started);
}

}  // namespace

int runPreviewSession(const std::string& worldRoot, const std::vector<std::string>& files) {
    // An inherited "ignore" would make the preview unstoppable, or reap its extension
    // behind its back.
    for (const int s : kEndSignals) signal(s, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    const sigset_t set = endSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);

    auto registry = loadRegistry(worldRoot);
    if (!registry) {
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        return emit(failure(kTool, kStatusWorldDamaged, registry.error().description));
    }

    ExtensionChildren children;
    if (!files.empty()) serve(worldRoot, *registry, files.front(), children);

    // Announced once the preview is up, so a reader of this line can rely on the
    // extension (if any) already running.
    std::string header = "Testing Quick Look preview with files:\n";
    for (const std::string& f : files) header += "\t" + f + "\n";
    writeAll(STDOUT_FILENO, header);

    const int sig = awaitEndSignal(set);
    children.stopAll(kExtensionStopGrace);

    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    return 128 + sig;
}

}  // namespace tessamir::sim
