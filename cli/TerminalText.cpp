#include "cli/TerminalText.h"

#include <cstdio>

#include "engine/text/TextTrim.h"
#include "engine/text/VisibleText.h"
#include "platform/Utf8.h"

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
void makeTerminalText(std::vector<std::string>& texts) {
    for (std::string& text : texts) makeTerminalText(text);
}

// The listing's ends are trimmed as the report trims them before its controls are escaped,
// or a listing ending in CR LF would end in a visible "\r".
void makeTerminalListing(std::string& listing) {
    if (listing.empty()) return;  // the report says "(empty)"
    const std::string_view kept = trimLineBreaks(listing);
    if (kept.empty()) {
        listing.assign(1, '\n');  // line breaks only: not empty, and still an empty last line
        return;
    }
    const std::size_t head = static_cast<std::size_t>(kept.data() - listing.data());
    listing.erase(head + kept.size());
    listing.erase(0, head);
    if (!plain(listing, true)) listing = escaped(listing, true);
}

}  // namespace

std::string terminalText(std::string_view text) { return escaped(text, false); }

std::string terminalLines(std::string_view text) { return escaped(text, true); }

ExtensionRecord terminalRecord(ExtensionRecord record) {
    makeTerminalText(record.bundleID);
    makeTerminalText(record.version);
    makeTerminalText(record.path);
    return record;
}

Generator terminalGenerator(Generator generator) {
    makeTerminalText(generator.type);
    makeTerminalText(generator.path);
    makeTerminalText(generator.version);
    return generator;
}

DiagnosisReport terminalReport(DiagnosisReport report) {
    makeTerminalText(report.fileURL);
    for (ExtensionRecord& record : report.records) record = terminalRecord(std::move(record));
    for (Claimant& claimant : report.claimants) {
        claimant.record = terminalRecord(std::move(claimant.record));
        makeTerminalText(claimant.matchedUTIs);
        makeTerminalText(claimant.allClaimedUTIs);
    }
    makeTerminalText(report.typeTree);
    makeTerminalText(report.verdict);
    if (report.activeHandler) {
        makeTerminalText(report.activeHandler->bundleIDs);
        makeTerminalText(report.activeHandler->rawPaths);
        makeTerminalText(report.activeHandler->probeError);
    }
    makeTerminalListing(report.rawPluginkit);
    if (report.fetchError) report.fetchError = terminalLines(*report.fetchError);
    return report;
}

}  // namespace tessamir::cli
