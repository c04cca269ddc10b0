#pragma once

#include <string>
#include <vector>

#include "sim/StandIn.h"

namespace tessamir::sim {

// killall [-SIGNAL] NAME...: signals (SIGTERM unless given) every process whose executable
// lies inside the world and is named NAME. Nothing outside the world is ever signalled.
ToolResult runKillall(const std::string& worldRoot, const std::vector<std::string>& args);

}  // namespace tessamir::sim
