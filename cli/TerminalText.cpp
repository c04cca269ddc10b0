#include "cli/TerminalText.h"

#include <cstdio>

#include "engine/text/TextTrim.h"
#include "platform/BidiControls.h"
#include "platform/Utf8.h"

namespace tessamir::cli {
namespace {

void appendHex(std::string& out, const char* prefix, unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    out += prefix;
    out += digits;
}

std::string escaped(std::string_view text, bool keepLayout) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t length = utf8::decodeAt(text, i, cp);
        if (cp == utf8::kInvalid) {
            appendHex(out, "\\x", static_cast<unsigned char>(text[i]));
        } else if (keepLayout && (cp == '\n' || cp == '\t')) {
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            appendHex(out, "\\x", static_cast<unsigned>(cp));
        } else if (cp >= 0x80 && cp <= 0x9F) {
            appendHex(out, "\\u00", static_cast<unsigned>(cp));
        } else if (isBidiControl(cp)) {
            appendHex(out, "\\u", static_cast<unsigned>(cp >> 8));
            appendHex(out, "", static_cast<unsigned>(cp));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

// Whether escaped(text, keepLayout) would be text itself: then a large text (a listing)
// is kept rather than copied.
bool plain(std::string_view text, bool keepLayout) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        if (keepLayout && (b == '\n' || b == '\t')) {
            ++i;
            continue;
        }
        if (b < 0x80) return false;
        char32_t cp;
        i += utf8::decodeAt(text, i, cp);
        if (cp == utf8::kInvalid || cp <= 0x9F || isBidiControl(cp)) return false;
    }
    return true;
}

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
