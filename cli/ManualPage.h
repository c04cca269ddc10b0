#pragma once

#include <string>
#include <string_view>

#include "cli/CommandTable.h"

namespace tessamir::cli {

// The manual page's parts that come from the command table, in roff (man macros).

// Text set in the body: backslashes and hyphens escaped, a leading dot or quote disarmed,
// the few non-ASCII characters of the texts spelt as roff names.
std::string roffText(std::string_view text);

// A usage line: literal words bold, the words in capitals (what is given) italic.
std::string roffUsage(std::string_view usage);

// The COMMANDS section's body: each command's usage, paragraph and options.
std::string manualCommands(std::span<const CommandHelp> commands);

// The OPTIONS section's body: the program's options.
std::string manualOptions(std::span<const OptionHelp> options);

}  // namespace tessamir::cli
