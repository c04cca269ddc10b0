#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandTable.h"

namespace tessamir::cli {

// What the shell completions know of the command line, from the command table: the
// commands (and "help"), each command's options, and what each of its arguments is.

// The words in capitals of a usage line after the command, in order: "BUNDLE_ID", "FILE",
// "PATH", ... ("[FILE]" counts as "FILE").
std::vector<std::string> argumentKinds(std::string_view usage);

// The data as shell code: functions in bash, associative arrays in zsh.
std::string bashCompletionData(std::span<const CommandHelp> commands, std::span<const OptionHelp> programOptions);
std::string zshCompletionData(std::span<const CommandHelp> commands, std::span<const OptionHelp> programOptions);

}  // namespace tessamir::cli
