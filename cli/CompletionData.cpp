#include "cli/CompletionData.h"

#include "cli/CommandLine.h"
#include "cli/TerminalColour.h"
#include "platform/InvisibleCharacters.h"

namespace tessamir::cli {
namespace {

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(text.substr(start, end - start));
        pos = end;
    }
    return out;
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& word : list) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The option words, without their values ("--system-root DIR" gives "--system-root",
// "-h, --help" both forms).
std::string flags(std::span<const OptionHelp> options) {
    std::vector<std::string> out;
    for (const OptionHelp& option : options)
        for (std::string word : words(option.flag)) {
            if (!word.starts_with("-")) break;
            if (word.ends_with(",")) word.pop_back();
            out.push_back(word);
        }
    return joined(out);
}

// The options that may follow the command, of the program's.
std::vector<OptionHelp> afterCommand(std::span<const OptionHelp> options) {
    std::vector<OptionHelp> out;
    for (const OptionHelp& option : options)
        if (option.afterCommand) out.push_back(option);
    return out;
}

// text on one line, as a completion menu shows it beside its word.
std::string oneLine(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == ' ') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// text as one shell word in single quotes.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// "WORD:SUMMARY" for zsh's _describe, one per option word ("-h, --help" gives two).
std::vector<std::string> described(std::span<const OptionHelp> options) {
    std::vector<std::string> out;
    for (const OptionHelp& option : options)
        for (std::string word : words(option.flag)) {
            if (!word.starts_with("-")) break;
            if (word.ends_with(",")) word.pop_back();
            out.push_back(word + ":" + oneLine(option.text));
        }
    return out;
}

std::string lines(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& line : list) out += (out.empty() ? "" : "\n") + line;
    return out;
}

struct Entry {
    std::string name, options, arguments, actions;
    std::vector<std::string> describedOptions, describedActions;
};

// Every command with its option words, argument kinds and subcommands.
std::vector<Entry> entries(std::span<const CommandHelp> commands) {
    std::vector<Entry> out;
    for (const CommandHelp& command : commands) {
        Entry entry{std::string(command.name), flags(command.options), joined(argumentKinds(command.usage)), {},
                    described(command.options), {}};
        std::vector<std::string> actions;
        for (const SubcommandHelp& action : command.subcommands) {
            actions.emplace_back(action.name);
            entry.describedActions.push_back(std::string(action.name) + ":" + oneLine(action.summary));
        }
        entry.actions = joined(actions);
        out.push_back(std::move(entry));
    }
    return out;
}

std::string colourWords() {
    std::vector<std::string> out(std::begin(kColourWords), std::end(kColourWords));
    return joined(out);
}

std::string commandNames(const std::vector<Entry>& list) {
    std::vector<std::string> names;
    for (const Entry& entry : list) names.push_back(entry.name);
    return joined(names);
}

// The invisible characters (platform/InvisibleCharacters.h) as shell words in $'...' form,
// each its UTF-8 bytes: the completions leave out the names that hold one.
std::string invisibleCharacters() {
    std::string out;
    const auto byte = [&out](unsigned value) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[(value >> 4) & 0xF];
        out += kHex[value & 0xF];
    };
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (!isInvisibleCharacter(c)) continue;
        out += out.empty() ? "$'" : " $'";
        if (c < 0x80) {
            byte(c);
        } else if (c < 0x800) {
            byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F));
        } else {
            byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
                byte(0x80 | (c & 0x3F));
        }
        out += "'";
    }
    return out;
}

}  // namespace

std::vector<std::string> argumentKinds(std::string_view usage) {
    std::vector<std::string> out;
    const std::vector<std::string> all = words(usage);
    for (std::size_t i = 1; i < all.size(); ++i) {
        std::string word = all[i];
        while (!word.empty() && (word.front() == '[')) word.erase(0, 1);
        while (!word.empty() && (word.back() == ']')) word.pop_back();
        bool capitals = !word.empty();
        for (const char c : word)
            if (!((c >= 'A' && c <= 'Z') || c == '_')) capitals = false;
        if (capitals) out.push_back(word);
    }
    return out;
}

std::string bashCompletionData(std::span<const CommandHelp> commands, std::span<const OptionHelp> programOptions) {
    const std::vector<Entry> list = entries(commands);
    std::string out = "_tessamir_commands='" + commandNames(list) + "'\n";
    out += "_tessamir_program_options='" + flags(programOptions) + "'\n";
    out += "_tessamir_after_command_options='" + flags(afterCommand(programOptions)) + "'\n";
    out += "_tessamir_colour_words='" + colourWords() + "'\n";
    out += "_tessamir_invisible=(" + invisibleCharacters() + ")\n\n";
    out += "# _tessamir_command_actions COMMAND: the words it takes first, if any.\n_tessamir_command_actions() {\n  case $1 in\n";
    for (const Entry& entry : list)
        if (!entry.actions.empty()) out += "    " + entry.name + ") echo '" + entry.actions + "' ;;\n";
    out += "  esac\n}\n\n";
    out += "# _tessamir_command_options COMMAND: the command's own options.\n_tessamir_command_options() {\n  case $1 in\n";
    for (const Entry& entry : list)
        if (!entry.options.empty()) out += "    " + entry.name + ") echo '" + entry.options + "' ;;\n";
    out += "  esac\n}\n\n";
    out += "# _tessamir_command_arguments COMMAND: what each of its arguments is, in order.\n"
           "_tessamir_command_arguments() {\n  case $1 in\n";
    for (const Entry& entry : list)
        if (!entry.arguments.empty()) out += "    " + entry.name + ") echo '" + entry.arguments + "' ;;\n";
    out += "  esac\n}\n";
    return out;
}

std::string zshCompletionData(std::span<const CommandHelp> commands, std::span<const OptionHelp> programOptions) {
    const std::vector<Entry> list = entries(commands);
    std::string out = "local -a tessamir_commands=(" + commandNames(list) + ")\n";
    out += "local -a tessamir_colour_words=(" + colourWords() + ")\n";
    out += "local -a tessamir_invisible=(" + invisibleCharacters() + ")\n";
    // _describe shows each word beside its summary.
    out += "# WORD:SUMMARY, as _describe shows them: the commands, the program's options, those that\n"
           "# may follow the command.\nlocal -a tessamir_commands_described=(\n";
    for (const CommandHelp& command : commands)
        out += "  " + quoted(std::string(command.name) + ":" + oneLine(command.summary)) + "\n";
    out += ")\nlocal -a tessamir_program_options_described=(\n";
    for (const std::string& option : described(programOptions)) out += "  " + quoted(option) + "\n";
    out += ")\nlocal -a tessamir_after_command_options_described=(\n";
    for (const std::string& option : described(afterCommand(programOptions))) out += "  " + quoted(option) + "\n";
    out += ")\n# Each command's own options and the words it takes first, WORD:SUMMARY a line; and what\n"
           "# each of its arguments is, in order.\n";
    out += "local -A tessamir_command_options=(\n";
    for (const Entry& entry : list) out += "  " + entry.name + " " + quoted(lines(entry.describedOptions)) + "\n";
    out += ")\nlocal -A tessamir_command_actions=(\n";
    for (const Entry& entry : list) out += "  " + entry.name + " " + quoted(lines(entry.describedActions)) + "\n";
    out += ")\nlocal -A tessamir_command_arguments=(\n";
    for (const Entry& entry : list) out += "  " + entry.name + " '" + entry.arguments + "'\n";
    out += ")\n";
    return out;
}

}  // namespace tessamir::cli
