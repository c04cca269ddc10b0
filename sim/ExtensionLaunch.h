#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

#include "platform/Expected.h"

namespace tessamir::sim {

// Starts an extension executable (an absolute path) the way the preview host does: in a
// session of its own (no controlling terminal), standard streams on /dev/null and no other
// inherited descriptors, default signal dispositions and an empty signal mask, and
// TESSAMIR_SIM_HOST_PID naming this process. Returns once the extension reports that it
// runs (or has ended), or after readyWait at the latest. The caller reaps the child.
Expected<pid_t> startExtensionProcess(const std::string& executable, std::chrono::milliseconds readyWait);

}  // namespace tessamir::sim
