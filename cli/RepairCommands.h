#pragma once

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "engine/Election.h"

namespace tessamir::cli {

// prefer BUNDLE_ID FILE [--yes]
int preferCommand(const std::vector<std::string>& words, Services& services, Console& console);
// use | default | ignore BUNDLE_ID [--yes]: the command's word is the election's
int electionCommand(Election election, const std::vector<std::string>& words, Services& services, Console& console);
// undo
int undoCommand(const std::vector<std::string>& words, Services& services, Console& console);
// unregister PATH [--yes]
int unregisterCommand(const std::vector<std::string>& words, Services& services, Console& console);
// settings
int settingsCommand(const std::vector<std::string>& words, Services& services, Console& console);

}  // namespace tessamir::cli
