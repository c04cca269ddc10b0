#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessamir::cli {

// What the user asked for: global options (--system-root also after the command), and a
// command with its own words.
// "help COMMAND" and "COMMAND --help" both ask for the command's help: help is set and
// command names it (empty for the whole usage).
struct Invocation {
    std::string systemRoot;              // empty: not given on the command line
    std::string command;                 // "list", "report", ...; empty for --help
    std::vector<std::string> arguments;  // the command's own words, in order
    bool help = false;
    bool version = false;
};

// The command that prints another command's help.
inline constexpr std::string_view kHelpCommand = "help";

// Parses argv (without argv[0]). Fails with a usage message.
struct ParseOutcome {
    std::optional<Invocation> invocation;
    std::string error;
};
ParseOutcome parseInvocation(const std::vector<std::string>& argv);

// Splits a command's own words into flags it knows and positional arguments.
struct CommandWords {
    std::vector<std::string> positional;
    std::vector<std::string> flags;  // as given, e.g. "--json"
};
// Whether flag was given.
bool hasFlag(const CommandWords& parsed, std::string_view flag);
// Fails (returns the offending word) when a word starting with "--" is not one of allowed.
// A lone "--" ends the flags, so a bundle identifier may begin with "-".
std::optional<std::string> splitCommandWords(const std::vector<std::string>& words,
                                             const std::vector<std::string>& allowedFlags,
                                             CommandWords& out);

// What a usage error prints: "tessamir: MESSAGE" (made terminal text) and a pointer to the
// help, not the help itself.
std::string usageErrorText(const std::string& message);

// The file as an absolute path: relative to the working folder, "." parts and repeated
// slashes dropped. ".." is kept, since what it undoes depends on the symbolic links before it.
std::string absoluteFilePath(const std::string& file);

}  // namespace tessamir::cli
