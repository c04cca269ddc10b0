#include "cli/CompletionData.h"

#include "cli/CommandLine.h"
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

struct Entry {
    std::string name, options, arguments;
};

// Every command with its option words and argument kinds.
std::vector<Entry> entries(std::span<const CommandHelp> commands) {
    std::vector<Entry> out;
    for (const CommandHelp& command : commands)
        out.push_back({std::string(command.name), flags(command.options), joined(argumentKinds(command.usage))});
    return out;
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
    out += "_tessamir_actions='" + std::string(kPolicyActions) + "'\n";
    out += "_tessamir_invisible=(" + invisibleCharacters() + ")\n\n";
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
    out += "local -a tessamir_program_options=(" + flags(programOptions) + ")\n";
    out += "local -a tessamir_actions=(" + std::string(kPolicyActions) + ")\n";
    out += "local -a tessamir_invisible=(" + invisibleCharacters() + ")\n";
    out += "# Each command's own options, and what each of its arguments is, in order.\n";
    out += "local -A tessamir_command_options=(\n";
    for (const Entry& entry : list) out += "  " + entry.name + " '" + entry.options + "'\n";
    out += ")\nlocal -A tessamir_command_arguments=(\n";
    for (const Entry& entry : list) out += "  " + entry.name + " '" + entry.arguments + "'\n";
    out += ")\n";
    return out;
}

}  // namespace tessamir::cli
