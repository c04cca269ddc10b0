#include "cli/ManualPage.h"

#include <cctype>

#include "cli/HelpText.h"

namespace tessamir::cli {
namespace {

bool isPlaceholder(std::string_view word) {
    if (word.empty()) return false;
    for (const char c : word)
        if (!std::isupper(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Source lines short enough to read, each sentence on a line of its own, as roff expects.
constexpr std::size_t kSourceWidth = 72;

std::string roffParagraph(std::string_view text) {
    std::string lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(". ", start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string sentence(text.substr(start, end - start));
        for (char& c : sentence)
            if (c == '\n') c = ' ';
        lines += wrapText(sentence, kSourceWidth, "");
        start = end;
    }
    if (!lines.empty()) lines.pop_back();
    return roffText(lines);
}

void appendOption(std::string& out, const OptionHelp& option, std::string_view text) {
    // A narrow indent puts even a short option on a line of its own, above its text.
    out += ".TP 4\n" + roffUsage(option.flag) + "\n" + roffParagraph(text) + "\n";
}

}  // namespace

std::string roffText(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        lineStart = c == '\n';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (text.substr(i).starts_with("\u2014")) {  // em dash
            out += "\\(em";
            i += 2;
        } else if (text.substr(i).starts_with("\u2026")) {  // ellipsis
            out += "\\&...";
            i += 2;
        } else if (text.substr(i).starts_with("\u2212")) {  // minus sign
            out += "\\-";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string roffUsage(std::string_view usage) {
    std::string out;
    std::size_t pos = 0;
    while (pos < usage.size()) {
        const char c = usage[pos];
        if (c == '[' || c == ']' || c == '|' || c == ' ' || c == ',') {
            out += c;
            ++pos;
            continue;
        }
        std::size_t end = usage.find_first_of("[]|, ", pos);
        if (end == std::string_view::npos) end = usage.size();
        const std::string_view word = usage.substr(pos, end - pos);
        out += (isPlaceholder(word) ? "\\fI" : "\\fB") + roffText(word) + "\\fR";
        pos = end;
    }
    return out;
}

std::string manualCommands(std::span<const CommandHelp> commands) {
    std::string out;
    for (const CommandHelp& command : commands) {
        out += ".TP\n" + roffUsage(command.usage) + "\n" + roffParagraph(command.description) + "\n";
        if (command.options.empty()) continue;
        out += ".RS\n";
        for (const OptionHelp& option : command.options) appendOption(out, option, option.text);
        out += ".RE\n";
    }
    return out;
}

std::string manualOptions(std::span<const OptionHelp> options) {
    std::string out;
    for (const OptionHelp& option : options)
        appendOption(out, option, option.manual.empty() ? option.text : option.manual);
    return out;
}

}  // namespace tessamir::cli
