#pragma once

#include <span>
#include <string_view>

namespace tessamir::cli {

// One option of a command, or of the program.
struct OptionHelp {
    std::string_view flag;  // "--json", "--system-root DIR"
    std::string_view text;  // what it does; a line feed starts a continuation line
    std::string_view manual = {};  // the manual page's wording, where text is too short for it
    bool afterCommand = false;     // a program option that may also follow the command
};

// A word a command takes first that picks what it does ("policy check").
struct SubcommandHelp {
    std::string_view name;     // "check"
    std::string_view summary;  // what it does, as the completions describe it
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
    std::span<const SubcommandHelp> subcommands = {};  // its ACTION words, in the order told
};

// Every command, in the order the references list them.
std::span<const CommandHelp> commandTable();

// The program's own options, valid before (--system-root also after) the command.
std::span<const OptionHelp> programOptions();

// The last line of the overview.
inline constexpr std::string_view kOverviewClosing =
    "Changes that ignore extensions or remove a registration are confirmed at a terminal;\n"
    "elsewhere they need --yes. A change whose undo cannot be saved first is refused\n"
    "unless it is given --force-without-undo.\n"
    "Exit status: 0 done or nothing to change, 1 the change failed or was declined (or\n"
    "another failure), 2 a usage error.";

// The command called name; nullptr when there is none.
const CommandHelp* findCommand(std::string_view name);

// The subcommand of command called name; nullptr when there is none.
const SubcommandHelp* findSubcommand(const CommandHelp& command, std::string_view name);

}  // namespace tessamir::cli
