#include "cli/CommandLine.h"

#include <algorithm>
#include <filesystem>

namespace tessamir::cli {

std::string usageText() {
    return "usage: tessamir [--system-root DIR] COMMAND [ARGS]\n"
           "\n"
           "Commands:\n"
           "  list [--json]                   the registered Quick Look preview extensions\n"
           "  report [FILE] [--json]          diagnose which extension previews FILE, and why\n"
           "  prefer BUNDLE_ID FILE [--yes]   elect BUNDLE_ID for FILE and ignore the other claimants\n"
           "  use BUNDLE_ID                   elect the extension\n"
           "  default BUNDLE_ID               remove the extension's election\n"
           "  ignore BUNDLE_ID [--yes]        ignore the extension for every type it previews\n"
           "  unregister PATH [--yes]         remove the registration of a listed bundle path (a stale copy)\n"
           "  undo                            undo the last repair, also one made by an earlier run\n"
           "  settings                        open the system's extension settings\n"
           "\n"
           "Options:\n"
           "  --system-root DIR   the Mac to read, before or after the command\n"
           "                      (default $TESSAMIR_SYSTEM_ROOT, else /)\n"
           "  --help              this text\n"
           "  --version           the program's version\n"
           "\n"
           "Changes that ignore extensions or remove a registration are confirmed at a terminal;\n"
           "elsewhere they need --yes.\n";
}

std::string usageErrorText(const std::string& message) {
    return "tessamir: " + message + "\nTry 'tessamir --help'.\n";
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

namespace {

constexpr std::string_view kSystemRootOption = "--system-root";
constexpr const char* kSystemRootMissing = "--system-root needs a folder";

// "--system-root" or "--system-root=DIR".
bool isSystemRootOption(std::string_view word) {
    return word.starts_with(kSystemRootOption) &&
           (word.size() == kSystemRootOption.size() || word[kSystemRootOption.size()] == '=');
}

// Reads the option at argv[i] into systemRoot and moves i onto its last word; false when
// it names no folder.
bool takeSystemRoot(const std::vector<std::string>& argv, std::size_t& i, std::string& systemRoot) {
    if (argv[i].size() == kSystemRootOption.size()) {
        if (i + 1 >= argv.size()) return false;
        systemRoot = argv[++i];
    } else {
        systemRoot = argv[i].substr(kSystemRootOption.size() + 1);
    }
    return !systemRoot.empty();
}

}  // namespace

ParseOutcome parseInvocation(const std::vector<std::string>& argv) {
    Invocation inv;
    std::size_t i = 0;
    for (; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        if (word == "--help" || word == "-h") {
            inv.help = true;
        } else if (word == "--version") {
            inv.version = true;
        } else if (isSystemRootOption(word)) {
            if (!takeSystemRoot(argv, i, inv.systemRoot)) return {std::nullopt, kSystemRootMissing};
        } else if (word.starts_with("-")) {
            return {std::nullopt, "unknown option " + word};
        } else {
            break;
        }
    }
    if (i >= argv.size()) {
        if (!inv.help && !inv.version) return {std::nullopt, "no command given"};
        return {std::move(inv), {}};
    }
    inv.command = argv[i];
    // The global option may also follow the command, up to a lone "--" (after which every
    // word is the command's own).
    bool ownWordsOnly = false;
    for (++i; i < argv.size(); ++i) {
        if (argv[i] == "--") ownWordsOnly = true;
        if (!ownWordsOnly && isSystemRootOption(argv[i])) {
            if (!takeSystemRoot(argv, i, inv.systemRoot)) return {std::nullopt, kSystemRootMissing};
        } else {
            inv.arguments.push_back(argv[i]);
        }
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

}  // namespace tessamir::cli
