#include "sim/ExtensionProcess.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessamir::sim {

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
    for (;;) pause();
}

}  // namespace tessamir::sim
