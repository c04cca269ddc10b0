#include "cli/CommandLine.h"

#include <algorithm>
#include <filesystem>

#include "cli/HelpText.h"
#include "cli/TerminalText.h"
#include "platform/SystemRootOption.h"

namespace tessamir::cli {

std::string usageErrorText(const std::string& message) {
    // The message carries what the user typed: it is shown as the rest of the output is.
    return "tessamir: " + terminalText(message) + "\nTry 'tessamir --help'.\n";
}

std::string absoluteFilePath(const std::string& file) {
    std::string path = file;
    if (!path.starts_with("/")) {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        if (error) return file;
        path = cwd.string() + "/" + path;
    }
    std::string out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string_view part(path.data() + pos, slash - pos);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        pos = slash + 1;
    }
    return out.empty() ? "/" : out;
}

ParseOutcome parseInvocation(const std::vector<std::string>& argv) {
    Invocation inv;
    std::optional<std::string> root;
    std::size_t i = 0;
    for (; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        if (word == "--help" || word == "-h") {
            inv.help = true;
        } else if (word == "--version") {
            inv.version = true;
        } else if (isSystemRootOption(word)) {
            if (auto error = takeSystemRootOption(argv, i, root)) return {std::nullopt, std::move(*error)};
        } else if (word.starts_with("-")) {
            return {std::nullopt, "unknown option " + word};
        } else {
            break;
        }
    }
    if (i >= argv.size()) {
        if (!inv.help && !inv.version) return {std::nullopt, "no command given"};
        inv.systemRoot = root.value_or("");
        return {std::move(inv), {}};
    }
    inv.command = argv[i];
    // The global options may also follow the command, up to a lone "--" (after which every
    // word is the command's own).
    bool ownWordsOnly = false;
    for (++i; i < argv.size(); ++i) {
        if (argv[i] == "--") ownWordsOnly = true;
        if (!ownWordsOnly && isSystemRootOption(argv[i])) {
            if (auto error = takeSystemRootOption(argv, i, root)) return {std::nullopt, std::move(*error)};
        } else if (!ownWordsOnly && (argv[i] == "--help" || argv[i] == "-h")) {
            inv.help = true;
        } else {
            inv.arguments.push_back(argv[i]);
        }
    }
    inv.systemRoot = root.value_or("");
    // "help COMMAND" is "COMMAND --help".
    if (inv.command == kHelpCommand) {
        if (inv.arguments.size() > 1) return {std::nullopt, "help takes one command"};
        inv.help = true;
        inv.command = inv.arguments.empty() ? std::string() : inv.arguments.front();
        inv.arguments.clear();
    }
    return {std::move(inv), {}};
}

std::optional<std::string> splitCommandWords(const std::vector<std::string>& words,
                                             const std::vector<std::string>& allowedFlags,
                                             CommandWords& out) {
    bool flagsEnded = false;
    for (const std::string& word : words) {
        if (!flagsEnded && word == "--") {
            flagsEnded = true;
        } else if (!flagsEnded && word.starts_with("--")) {
            if (std::find(allowedFlags.begin(), allowedFlags.end(), word) == allowedFlags.end())
                return word;
            out.flags.push_back(word);
        } else {
            out.positional.push_back(word);
        }
    }
    return std::nullopt;
}

bool hasFlag(const CommandWords& parsed, std::string_view flag) {
    return std::find(parsed.flags.begin(), parsed.flags.end(), flag) != parsed.flags.end();
}

}  // namespace tessamir::cli
