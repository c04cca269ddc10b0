#pragma once

#include <span>
#include <string_view>

namespace tessamir::cli {

// One option of a command, or of the program.
struct OptionHelp {
    std::string_view flag;  // "--json", "--system-root DIR"
    std::string_view text;  // what it does; a line feed starts a continuation line
    std::string_view manual = {};  // the manual page's wording, where text is too short for it
};

// One command, as every reference shows it: the overview of --help, "tessamir help
// COMMAND", "tessamir COMMAND --help" and the manual page. Adding a command is one entry.
struct CommandHelp {
    std::string_view name;         // "prefer"
    std::string_view usage;        // "prefer BUNDLE_ID FILE [--yes]"; words in capitals name
                                   // what is given: BUNDLE_ID, FILE, PATH (a registration's)
    std::string_view summary;      // the overview's line
    std::string_view description;  // a short paragraph
    std::span<const OptionHelp> options;
};

// Every command, in the order the references list them.
std::span<const CommandHelp> commandTable();

// The program's own options, valid before (--system-root also after) the command.
std::span<const OptionHelp> programOptions();

// The last line of the overview.
inline constexpr std::string_view kOverviewClosing =
    "Changes that ignore extensions or remove a registration are confirmed at a terminal;\n"
    "elsewhere they need --yes. A change whose undo cannot be saved first is refused\n"
    "unless it is given --force-without-undo.";

// The words policy takes first (its ACTION), as the completions offer them.
inline constexpr std::string_view kPolicyActions = "check apply export profile agent";

// The command called name; nullptr when there is none.
const CommandHelp* findCommand(std::string_view name);

}  // namespace tessamir::cli
