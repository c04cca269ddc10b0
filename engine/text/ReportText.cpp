#include "engine/text/ReportText.h"

#include <ostream>
#include <string_view>

#include "engine/Inventory.h"
#include "engine/SideEffectNotes.h"
#include "engine/text/ServingLine.h"
#include "engine/text/StateMarks.h"
#include "engine/text/TextTrim.h"

namespace tessamir {
namespace {

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// The report's last part; a view into the report's listing where it shows the listing, so
// that a large listing is never copied for it.
struct RawOutput {
    std::string text;       // when not the listing itself
    std::string_view view;  // what to show
};

RawOutput rawOutput(const DiagnosisReport& report) {
    RawOutput raw;
    if (report.fetchError) {
        raw.text = "(fetch failed: " + *report.fetchError + ")";
    } else if (report.rawPluginkit.empty()) {
        raw.text = "(empty)";
    } else {
        raw.view = trimLineBreaks(report.rawPluginkit);
        return raw;
    }
    raw.view = raw.text;
    return raw;
}

}  // namespace

std::vector<std::string> claimantReportLines(const Claimant& claimant) {
    const ExtensionRecord& record = claimant.record;
    std::vector<std::string> lines;

    std::string head = "  [";
    head += stateSymbol(record.state);
    head += "] ";
    head += record.bundleID;
    if (record.version) {
        head += " (";
        head += *record.version;
        head += ")";
    }
    lines.push_back(std::move(head));

    if (record.path) {
        std::string line = "      path: " + *record.path;
        if (hasStalePath(record)) line += " [stale]";
        lines.push_back(std::move(line));
    }
    if (!claimant.allClaimedUTIs.empty()) {
        lines.push_back("      other types: " + join(claimant.allClaimedUTIs, ", "));
    }
    if (auto note = sideEffectNote(record.bundleID)) {
        lines.push_back("      note: " + *note);
    }
    return lines;
}

std::vector<std::string> probeReportLines(const std::optional<ActiveHandlerProbeResult>& activeHandler) {
    if (!activeHandler) return {"  Not probed (no file selected)."};
    switch (servingSeen(*activeHandler)) {
        case ServingSeen::probeFailed: return {"  Probe invocation failed."};
        case ServingSeen::extensions: return {"  Serving preview: " + servingList(*activeHandler)};
        case ServingSeen::notKnown: return {"  " + probeFailureSentence(*activeHandler->probeError)};
        case ServingSeen::none: break;
    }
    return {"  No extension process seen (system fallback or probe missed)."};
}

namespace {

// Every line before the raw listing, each followed by a line feed.
std::string reportHead(const DiagnosisReport& report) {
    std::vector<std::string> lines;
    lines.emplace_back("Tessamir Diagnostic Report");
    lines.emplace_back(36, '=');
    if (report.fileURL) lines.push_back("File: " + *report.fileURL);
    if (!report.typeTree.empty()) lines.push_back("Type tree: " + join(report.typeTree, " -> "));
    lines.emplace_back();
    lines.emplace_back("Verdict:");
    lines.push_back(report.verdict.empty() ? std::string("(no verdict)") : report.verdict);
    lines.emplace_back();
    if (report.claimants.empty()) {
        lines.emplace_back("Claimants: none");
    } else {
        lines.emplace_back("Claimants:");
        for (const Claimant& claimant : report.claimants) {
            for (std::string& line : claimantReportLines(claimant)) lines.push_back(std::move(line));
        }
    }
    lines.emplace_back();
    lines.emplace_back("Active handler probe:");
    if (report.fileURL && !report.activeHandler) {
        // A file diagnosed without opening its preview.
        lines.emplace_back(kNotProbedOnRequestLine);
    } else {
        for (std::string& line : probeReportLines(report.activeHandler)) lines.push_back(std::move(line));
    }
    lines.emplace_back();
    lines.emplace_back("Raw pluginkit output:");
    lines.emplace_back();
    return join(lines, "\n");
}

}  // namespace

std::string renderReportText(const DiagnosisReport& report) {
    std::string text = reportHead(report);
    const RawOutput raw = rawOutput(report);
    text.reserve(text.size() + raw.view.size());
    text += raw.view;
    return text;
}

void writeReportText(std::ostream& out, const DiagnosisReport& report) {
    out << reportHead(report);
    const RawOutput raw = rawOutput(report);
    out.write(raw.view.data(), static_cast<std::streamsize>(raw.view.size()));
}

}  // namespace tessamir
