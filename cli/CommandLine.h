#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/TerminalColour.h"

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
    ColourChoice colour = ColourChoice::automatic;  // --color, the last one given
};

// The command that prints another command's help.
inline constexpr std::string_view kHelpCommand = "help";

// Parses argv (without argv[0]). Fails with a usage message. With no command, help nor
// version, command is empty: the caller shows the overview.
struct ParseOutcome {
    std::optional<Invocation> invocation;
    std::string error;
    std::string nearMiss = {};  // an option within two edits of the unknown one
};
ParseOutcome parseInvocation(const std::vector<std::string>& argv);

// Splits a command's own words into the flags its table entry names and positional
// arguments.
struct CommandWords {
    std::vector<std::string> positional;
    std::vector<std::string> flags;  // as given, e.g. "--json"
};
// Whether flag was given.
bool hasFlag(const CommandWords& parsed, std::string_view flag);
// Fails with the whole usage error when a word starting with "-" is not one of the command's
// options. A lone "--" ends the options, so a file or bundle identifier may begin with "-".
// extraFlags are taken too, unnamed in the help: words scripts already pass.
std::optional<std::string> splitCommandWords(std::string_view command, const std::vector<std::string>& words,
                                             CommandWords& out, std::vector<std::string_view> extraFlags = {});

// What a usage error prints: "tessamir: MESSAGE" (made visible), "Did you mean 'NEAR'?" when
// a near miss is known, and a pointer to the command's help ("Try 'tessamir help COMMAND'.",
// or the overview's without a command), not the help itself.
std::string usageErrorText(std::string_view message, std::string_view command = {},
                           std::string_view nearMiss = {});

// "unknown command WORD", with the command within two edits of it, if any.
std::string unknownCommandText(std::string_view word);

// The candidate within two edits (insertions, deletions, substitutions, swaps of
// neighbours) of word, the nearest and then the first; empty when there is none.
std::string_view nearestWithinTwoEdits(std::string_view word, std::span<const std::string_view> candidates);

// The command's option words, as its table entry and the program's options name them.
std::vector<std::string_view> optionWords(std::string_view command);

// "tessamir: FILE: REASON" when FILE (as typed) does not exist or cannot be examined, else
// nothing: checked before anything runs, so that no preview is opened for it.
std::optional<std::string> unexaminableFileText(const std::string& typed, const std::string& absolute);

// The file as an absolute path: relative to the working folder, "." parts and repeated
// slashes dropped. ".." is kept, since what it undoes depends on the symbolic links before it.
std::string absoluteFilePath(const std::string& file);

}  // namespace tessamir::cli
