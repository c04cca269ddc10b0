#pragma once

namespace tessamir::sim {

// Environment variable through which a host names itself to the extension it starts, so
// the extension can tell that its host ended before it could arm its parent-death signal.
inline constexpr const char* kHostPidVariable = "TESSAMIR_SIM_HOST_PID";

// The stand-in extension process: dies with its host, otherwise sleeps until signalled.
[[noreturn]] void runExtensionProcess();

}  // namespace tessamir::sim
