#include "sim/ExtensionProcess.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessamir::sim {
namespace {

// Closes the descriptor the host waits on, if it named one.
void announceReady() {
    const char* text = std::getenv(kReadyFdVariable);
    if (!text || !*text) return;
    int fd = -1;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, fd);
    if (ec == std::errc() && ptr == end && fd > STDERR_FILENO) close(fd);
}

}  // namespace

void runExtensionProcess() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The host may have ended before the line above; then this process was re-parented.
    const pid_t parent = getppid();
    if (const char* host = std::getenv(kHostPidVariable); host && *host) {
        if (std::to_string(parent) != host) _exit(0);
    } else if (parent == 1) {
        _exit(0);
    }
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    announceReady();
    for (;;) pause();
}

}  // namespace tessamir::sim
