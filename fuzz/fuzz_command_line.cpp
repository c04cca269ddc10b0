// Any bytes as a command line (words split at NUL bytes, which no argument can hold):
// parsing never fails oddly, keeps every word of the command, and reads its own canonical
// form back the same; the command's words split into known flags and positionals; a file
// argument becomes an absolute path without empty or "." parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"

using namespace tessamir::cli;

namespace {

std::vector<std::string> wordsOf(std::string_view bytes) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = bytes.find('\0', start);
        words.emplace_back(bytes.substr(start, nul - start));
        if (nul == std::string_view::npos) return words;
        start = nul + 1;
    }
}

bool isSystemRootOption(std::string_view word) { return word == "--system-root" || word.starts_with("--system-root="); }

void check(bool holds) {
    if (!holds) std::abort();
}

void checkInvocation(const std::vector<std::string>& argv, const Invocation& inv) {
    // The command's words are the words after it, in order, less the global option.
    std::size_t commandAt = 0;
    if (!inv.command.empty() || !inv.arguments.empty()) {
        while (commandAt < argv.size() && argv[commandAt] != inv.command) ++commandAt;
        check(commandAt < argv.size());
    }
    std::size_t next = commandAt + 1;
    bool ownOnly = false;
    for (const std::string& word : inv.arguments) {
        while (next < argv.size() && argv[next] != word) ++next;
        check(next < argv.size());
        ++next;
        if (word == "--") ownOnly = true;
        check(ownOnly || !isSystemRootOption(word));
    }
    if (!inv.command.empty() && !inv.command.starts_with("-")) {
        std::vector<std::string> canonical;
        if (!inv.systemRoot.empty()) canonical = {"--system-root", inv.systemRoot};
        canonical.push_back(inv.command);
        canonical.insert(canonical.end(), inv.arguments.begin(), inv.arguments.end());
        const ParseOutcome again = parseInvocation(canonical);
        check(again.invocation.has_value());
        check(again.invocation->systemRoot == inv.systemRoot);
        check(again.invocation->command == inv.command);
        check(again.invocation->arguments == inv.arguments);
    }
}

void checkCommandWords(const std::vector<std::string>& words) {
    CommandWords split;
    // No command names these options, so only the two extra flags are taken.
    const std::optional<std::string> bad = splitCommandWords("", words, split, {"--json", "--yes"});
    if (bad) {
        check(bad->find("unknown option -") != std::string::npos);
        return;
    }
    std::size_t separators = 0;
    for (const std::string& flag : split.flags) check(flag == "--json" || flag == "--yes");
    for (const std::string& word : words) separators += word == "--";
    check(split.flags.size() + split.positional.size() + std::min<std::size_t>(separators, 1) == words.size());
}

void checkFilePath(const std::string& file) {
    const std::string path = absoluteFilePath(file);
    check(path.starts_with("/"));
    check(path == "/" || !path.ends_with("/"));
    check(path.find("//") == std::string::npos);
    check(path.find("/./") == std::string::npos && !path.ends_with("/."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> argv = wordsOf(std::string_view(reinterpret_cast<const char*>(data), size));
    const ParseOutcome parsed = parseInvocation(argv);
    if (!parsed.invocation) {
        check(!parsed.error.empty());
        const std::string text = usageErrorText(parsed.error);
        check(text.starts_with("tessamir: ") && text.ends_with("\nTry 'tessamir --help'.\n"));
        return 0;
    }
    check(parsed.error.empty());
    const Invocation& inv = *parsed.invocation;
    checkInvocation(argv, inv);
    checkCommandWords(inv.arguments);
    for (const std::string& word : inv.arguments) {
        if (!word.empty() && word.size() < 4096) checkFilePath(word);
    }
    return 0;
}
