#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandTable.h"

namespace tessamir::cli {

// "usage: tessamir [--system-root DIR] COMMAND [ARGS]" with every command and option.
std::string overviewText();

// One command: its usage line, its paragraph and its options.
std::string commandHelpText(const CommandHelp& command);

// What "--help" prints: the overview for an empty command, else that command's help;
// nothing for a command that does not exist.
std::optional<std::string> helpText(std::string_view command);

// text broken into lines of at most width characters (a longer word stands alone), each
// starting with indent; a line feed in text always starts a new line.
std::string wrapText(std::string_view text, std::size_t width, std::string_view indent);

}  // namespace tessamir::cli
