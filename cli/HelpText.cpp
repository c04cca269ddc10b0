#include "cli/HelpText.h"

#include <algorithm>

#include "cli/CommandLine.h"

namespace tessamir::cli {
namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::string_view kUsagePrefix = "usage: tessamir [--system-root DIR] ";
// The overview's command column: as wide as the longest usage that fits this.
constexpr std::size_t kOverviewUsageWidth = 29;

// Two columns: each term padded to the longest term plus three spaces; a line feed in the
// text continues it under its column. With a line width, longer texts are also broken there.
// (The overview keeps its lines whole: each command is one line to find.) A term longer than
// maxTerm stands on a line of its own, its text on the next, so one long usage does not push
// every other text to the right.
template <typename Entry, typename Term, typename Text>
std::string columns(std::span<const Entry> entries, Term term, Text text, std::size_t lineWidth = 0,
                    std::size_t maxTerm = std::string_view::npos) {
    std::size_t width = 0;
    for (const Entry& entry : entries)
        if (term(entry).size() <= maxTerm) width = std::max(width, term(entry).size());
    width += 3;
    const std::string continuation(2 + width, ' ');
    std::string out;
    for (const Entry& entry : entries) {
        const std::string_view name = term(entry);
        std::string body = wrapText(text(entry), lineWidth == 0 ? std::string_view::npos : lineWidth, continuation);
        if (!body.empty()) body = body.substr(continuation.size(), body.size() - continuation.size() - 1);
        out += "  ";
        out += name;
        if (name.size() + 3 > width) {
            out += '\n';
            out.append(width + 2, ' ');
        } else {
            out.append(width - name.size(), ' ');
        }
        out += body;
        out += '\n';
    }
    return out;
}

std::string optionColumns(std::span<const OptionHelp> options, std::size_t lineWidth = 0) {
    return columns(
        options, [](const OptionHelp& o) { return o.flag; }, [](const OptionHelp& o) { return o.text; }, lineWidth);
}

}  // namespace

std::string wrapText(std::string_view text, std::size_t width, std::string_view indent) {
    std::string out;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        std::size_t pos = 0;
        out += indent;
        std::size_t lineLength = indent.size();
        bool first = true;  // no word on this output line yet
        while (pos < line.size()) {
            if (line[pos] == ' ') {
                ++pos;
                continue;
            }
            std::size_t end = line.find(' ', pos);
            if (end == std::string_view::npos) end = line.size();
            const std::string_view word = line.substr(pos, end - pos);
            if (!first && lineLength + 1 + word.size() > width) {
                out += '\n';
                out += indent;
                lineLength = indent.size();
                first = true;
            }
            if (!first) {
                out += ' ';
                ++lineLength;
            }
            out += word;
            lineLength += word.size();
            first = false;
            pos = end;
        }
        out += '\n';
        lineStart = lineEnd + 1;
    }
    return text.empty() ? std::string() : out;
}

std::string overviewText() {
    std::string out = std::string(kUsagePrefix) + "COMMAND [ARGS]\n\nCommands:\n";
    out += columns(
        commandTable(), [](const CommandHelp& c) { return c.usage; }, [](const CommandHelp& c) { return c.summary; },
        0, kOverviewUsageWidth);
    out += "\nOptions:\n";
    out += optionColumns(programOptions());
    out += '\n';
    out += kOverviewClosing;
    out += '\n';
    return out;
}

std::string commandHelpText(const CommandHelp& command) {
    std::string out = std::string(kUsagePrefix) + std::string(command.usage) + "\n\n";
    out += wrapText(command.description, kLineWidth, "");
    if (!command.options.empty()) out += "\nOptions:\n" + optionColumns(command.options, kLineWidth);
    return out;
}

std::optional<std::string> helpText(std::string_view command) {
    if (command.empty()) return overviewText();
    const CommandHelp* found = findCommand(command);
    if (!found) return std::nullopt;
    return commandHelpText(*found);
}

}  // namespace tessamir::cli
