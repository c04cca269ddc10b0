#pragma once

#include <string>
#include <vector>

#include "cli/Commands.h"

namespace tessamir::cli {

// prefer BUNDLE_ID FILE [--yes]
int preferCommand(const std::vector<std::string>& words, Services& services, Console& console);
// use | default | ignore BUNDLE_ID [--yes]
int electionCommand(const std::string& word, const std::vector<std::string>& words, Services& services,
                    Console& console);
// undo
int undoCommand(const std::vector<std::string>& words, Services& services, Console& console);
// unregister PATH [--yes]
int unregisterCommand(const std::vector<std::string>& words, Services& services, Console& console);
// settings
int settingsCommand(const std::vector<std::string>& words, Services& services, Console& console);

}  // namespace tessamir::cli
