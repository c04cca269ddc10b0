#pragma once

namespace tessamir::sim {

// Environment variable through which a host names itself to the extension it starts, so
// the extension can tell that its host ended before it could arm its parent-death signal.
inline constexpr const char* kHostPidVariable = "TESSAMIR_SIM_HOST_PID";

// Environment variable naming a descriptor the extension closes once it is running with its
// parent-death signal armed (or has found its host gone), so the host can wait for that.
// A host that only waited for the spawn to return could announce an extension whose exec
// has not finished, one that `ps` still lists without its command line.
inline constexpr const char* kReadyFdVariable = "TESSAMIR_SIM_READY_FD";

// The stand-in extension process: dies with its host, otherwise sleeps until signalled.
[[noreturn]] void runExtensionProcess();

}  // namespace tessamir::sim
