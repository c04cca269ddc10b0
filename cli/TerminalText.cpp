#include "cli/TerminalText.h"

#include "cli/TerminalColour.h"
#include "engine/text/VisibleText.h"

namespace tessamir::cli {
namespace {

std::string escaped(std::string_view text, bool keepLayout) { return escapedText(text, keepLayout); }
bool plain(std::string_view text, bool keepLayout) { return isVisibleAsIs(text, keepLayout); }

void makeTerminalText(std::string& text) {
    if (!plain(text, false)) text = terminalText(text);
}
void makeTerminalText(std::optional<std::string>& text) {
    if (text) makeTerminalText(*text);
}

}  // namespace

std::string terminalText(std::string_view text) { return escaped(text, false); }

std::string terminalLines(std::string_view text) { return escaped(text, true); }

QLExtensionRecord terminalRecord(QLExtensionRecord record) {
    makeTerminalText(record.bundleID);
    makeTerminalText(record.version);
    makeTerminalText(record.path);
    makeTerminalText(record.appName);
    return record;
}

QLGenerator terminalGenerator(QLGenerator generator) {
    makeTerminalText(generator.type);
    makeTerminalText(generator.path);
    makeTerminalText(generator.version);
    return generator;
}

ReportEscapes terminalReportEscapes(bool colour) {
    return ReportEscapes{[](std::string& out, std::string_view text) { appendEscapedText(out, text, false); },
                         [](std::string& out, std::string_view text) { appendEscapedText(out, text, true); },
                         colour ? appendToned : nullptr};
}

}  // namespace tessamir::cli
