#include "cli/CommandLine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/CommandTable.h"
#include "cli/HelpText.h"
#include "cli/TerminalText.h"
#include "platform/SystemRootOption.h"

namespace tessamir::cli {
namespace {

// Optimal string alignment distance, given up on once it exceeds limit.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The option word of a table entry's flag: "--system-root DIR" and "-h, --help" give
// "--system-root" and "--help", the long form.
std::vector<std::string_view> flagWords(std::string_view flag) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < flag.size() && flag[pos] == '-') {
        std::size_t end = flag.find_first_of(", =", pos);
        if (end == std::string_view::npos) end = flag.size();
        out.push_back(flag.substr(pos, end - pos));
        pos = flag.find_first_not_of(", ", end);
        if (pos == std::string_view::npos) break;
    }
    return out;
}

bool isColourOption(std::string_view word) { return word == "--color" || word.starts_with("--color="); }

// Reads --color WHEN or --color=WHEN at argv[i] into colour and moves i onto its last word;
// a missing or unknown WHEN is a usage error.
std::optional<ParseOutcome> takeColourOption(const std::vector<std::string>& argv, std::size_t& i,
                                             ColourChoice& colour) {
    std::string word;
    if (argv[i] == "--color") {
        if (i + 1 >= argv.size()) return ParseOutcome{std::nullopt, "--color needs auto, always or never"};
        word = argv[++i];
    } else {
        word = argv[i].substr(std::string_view("--color=").size());
    }
    if (const std::optional<ColourChoice> choice = colourChoiceFromWord(word)) {
        colour = *choice;
        return std::nullopt;
    }
    return ParseOutcome{std::nullopt, "--color takes auto, always or never, not " + word,
                        std::string(nearestWithinTwoEdits(word, kColourWords))};
}

}  // namespace

std::string usageErrorText(std::string_view message, std::string_view command, std::string_view nearMiss) {
    std::string out = "tessamir: " + terminalText(message) + "\n";
    if (!nearMiss.empty()) out += "Did you mean '" + std::string(nearMiss) + "'?\n";
    out += command.empty() ? std::string("Try 'tessamir --help'.\n") : "Try 'tessamir help " + std::string(command) + "'.\n";
    return out;
}

std::string_view nearestWithinTwoEdits(std::string_view word, std::span<const std::string_view> candidates) {
    std::string_view best;
    std::size_t bestDistance = 3;
    for (const std::string_view candidate : candidates) {
        const std::size_t distance = editDistance(word, candidate, 2);
        // A word of one or two letters is within two edits of every short name.
        if (distance < bestDistance && distance < word.size()) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string unknownCommandText(std::string_view word) {
    std::vector<std::string_view> names;
    for (const CommandHelp& command : commandTable()) names.push_back(command.name);
    return usageErrorText("unknown command " + std::string(word), {}, nearestWithinTwoEdits(word, names));
}

std::vector<std::string_view> optionWords(std::string_view command) {
    std::vector<std::string_view> out;
    if (const CommandHelp* found = findCommand(command))
        for (const OptionHelp& option : found->options)
            for (const std::string_view word : flagWords(option.flag)) out.push_back(word);
    for (const OptionHelp& option : programOptions())
        for (const std::string_view word : flagWords(option.flag)) out.push_back(word);
    return out;
}

std::optional<std::string> unexaminableFileText(const std::string& typed, const std::string& absolute) {
    struct stat info;
    if (::stat(absolute.c_str(), &info) == 0) return std::nullopt;
    return "tessamir: " + terminalText(typed) + ": " + std::strerror(errno) + "\n";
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
        } else if (isColourOption(word)) {
            if (auto error = takeColourOption(argv, i, inv.colour)) return std::move(*error);
        } else if (word.starts_with("-")) {
            std::vector<std::string_view> known;
            for (const OptionHelp& option : programOptions())
                for (const std::string_view flag : flagWords(option.flag)) known.push_back(flag);
            return {std::nullopt, "unknown option " + word, std::string(nearestWithinTwoEdits(word, known))};
        } else {
            break;
        }
    }
    if (i >= argv.size()) {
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
        } else if (!ownWordsOnly && isColourOption(argv[i])) {
            if (auto error = takeColourOption(argv, i, inv.colour)) return std::move(*error);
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

std::optional<std::string> splitCommandWords(std::string_view command, const std::vector<std::string>& words,
                                             CommandWords& out, std::vector<std::string_view> extraFlags) {
    std::vector<std::string_view> allowed = std::move(extraFlags);
    if (const CommandHelp* found = findCommand(command))
        for (const OptionHelp& option : found->options)
            for (const std::string_view flag : flagWords(option.flag)) allowed.push_back(flag);
    bool flagsEnded = false;
    for (const std::string& word : words) {
        if (!flagsEnded && word == "--") {
            flagsEnded = true;
        } else if (!flagsEnded && word.size() > 1 && word.starts_with("-")) {
            if (std::find(allowed.begin(), allowed.end(), word) == allowed.end())
                return usageErrorText(std::string(command) + ": unknown option " + word, command,
                                      nearestWithinTwoEdits(word, optionWords(command)));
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
