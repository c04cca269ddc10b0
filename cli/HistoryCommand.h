#pragma once

#include <string>
#include <vector>

#include "cli/Commands.h"

namespace tessamir::cli {

// history [--json], and undo --list: the changes that can be undone, newest first.
int historyCommand(const std::string& command, const std::vector<std::string>& words, Services& services,
                   Console& console);

}  // namespace tessamir::cli
