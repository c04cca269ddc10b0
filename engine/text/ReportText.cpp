#include "engine/text/ReportText.h"

#include <ostream>
#include <string_view>

#include "engine/Inventory.h"
#include "engine/SideEffectNotes.h"
#include "engine/text/ExtensionName.h"
#include "engine/text/ServingLine.h"
#include "engine/text/StateMarks.h"
#include "engine/text/TextTrim.h"

namespace tessamir {
namespace {

// The report is written piece by piece, each text escaped (or not) as it is written, so
// that no line, list of lines or copy of the whole is ever built. Where the lines go is the
// writer's: a stream, one string, or a list of lines.
class ReportWriter {
public:
    explicit ReportWriter(ReportEscapes escapes) : escapes_(escapes) {}
    virtual ~ReportWriter() = default;

    void put(std::string_view literal) { text_.append(literal); }
    void put(char c) { text_.push_back(c); }
    void name(std::string_view text) {
        if (escapes_.name)
            escapes_.name(text_, text);
        else
            text_.append(text);
    }
    void names(const std::vector<std::string>& texts, std::string_view separator) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) put(separator);
            name(texts[i]);
        }
    }
    // A literal (a mark) in its tone, where the reader tones.
    void toned(MarkTone tone, std::string_view literal) {
        if (escapes_.toned)
            escapes_.toned(text_, tone, literal);
        else
            text_.append(literal);
    }
    // A name in its tone: made safe first, so that the tone wraps what the reader sees.
    void tonedName(MarkTone tone, std::string_view text) {
        if (!escapes_.toned) return name(text);
        std::string safe;
        if (escapes_.name)
            escapes_.name(safe, text);
        else
            safe = text;
        escapes_.toned(text_, tone, safe);
    }
    virtual void block(std::string_view text) {
        if (escapes_.block)
            escapes_.block(text_, text);
        else
            text_.append(text);
    }
    // Ends the line; the last line of the report is not ended.
    virtual void endLine() { text_.push_back('\n'); }

protected:
    const ReportEscapes escapes_;  // two pointers, held by value
    std::string text_;
};

class StringWriter final : public ReportWriter {
public:
    using ReportWriter::ReportWriter;
    std::string take() { return std::move(text_); }
};

// Hands its text on in pieces of about kPiece bytes; the listing, when it needs no escape,
// goes out as it is.
class StreamWriter final : public ReportWriter {
public:
    StreamWriter(std::ostream& out, const ReportEscapes& escapes) : ReportWriter(escapes), out_(out) {
        text_.reserve(kPiece + kPiece / 4);
    }
    ~StreamWriter() override { flush(); }

    void endLine() override {
        text_.push_back('\n');
        if (text_.size() >= kPiece) flush();
    }
    void block(std::string_view text) override {
        if (!escapes_.block) {
            flush();
            out_.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
            return;
        }
        // Whole lines at a time: a cut at a line feed never splits a character.
        while (!text.empty()) {
            const std::size_t lineEnd = text.size() <= kPiece ? std::string_view::npos : text.find('\n', kPiece);
            const std::size_t cut = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
            escapes_.block(text_, text.substr(0, cut));
            text.remove_prefix(cut);
            if (text_.size() >= kPiece) flush();
        }
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    void flush() {
        if (text_.empty()) return;
        out_.rdbuf()->sputn(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }
    std::ostream& out_;
};

class LinesWriter final : public ReportWriter {
public:
    using ReportWriter::ReportWriter;
    void endLine() override { lines_.push_back(std::move(text_)), text_.clear(); }
    std::vector<std::string> take() {
        endLine();
        return std::move(lines_);
    }

private:
    std::vector<std::string> lines_;
};

void writeClaimant(ReportWriter& w, const QLClaimant& claimant) {
    const QLExtensionRecord& record = claimant.record;
    w.put("  [");
    w.toned(stateTone(record.state), stateSymbol(record.state));
    w.put("] ");
    w.name(identifierAndApp(record));
    if (record.version) {
        w.put(" (");
        w.name(*record.version);
        w.put(')');
    }
    if (record.path) {
        w.endLine();
        w.put("      path: ");
        if (hasStalePath(record)) {
            w.tonedName(MarkTone::stale, *record.path);
            w.put(" [stale]");
        } else {
            w.name(*record.path);
        }
    }
    if (!claimant.allClaimedUTIs.empty()) {
        w.endLine();
        w.put("      other types: ");
        w.names(claimant.allClaimedUTIs, ", ");
    }
    if (auto note = sideEffectNote(record.bundleID)) {
        w.endLine();
        w.put("      note: ");
        w.put(*note);
    }
}

void writeProbe(ReportWriter& w, const std::optional<ActiveHandlerProbeResult>& activeHandler) {
    if (!activeHandler) return w.put("  Not probed (no file selected).");
    switch (servingSeen(*activeHandler)) {
        case ServingSeen::probeFailed: return w.put("  Probe invocation failed.");
        case ServingSeen::extensions: {
            // As servingList: a separator once something has been named.
            w.put("  Serving preview: ");
            bool named = false;
            for (const std::string& id : activeHandler->bundleIDs) {
                if (named) w.put(", ");
                w.name(id);
                named = named || !id.empty();
            }
            return;
        }
        case ServingSeen::notKnown:
            // The sentence's own words are plain, so escaping it whole escapes only the error.
            w.put("  ");
            return w.name(probeFailureSentence(*activeHandler->probeError));
        case ServingSeen::none: break;
    }
    w.put("  No extension process seen (system fallback or probe missed).");
}

void writeReport(ReportWriter& w, const QLDiagnosisReport& report) {
    w.put("Tessamir Diagnostic Report");
    w.endLine();
    w.put(std::string(36, '='));  // a fixed count, not the title's length
    w.endLine();
    if (report.fileURL) {
        w.put("File: ");
        w.name(*report.fileURL);
        w.endLine();
    }
    if (!report.typeTree.empty()) {
        w.put("Type tree: ");
        w.names(report.typeTree, " -> ");
        w.endLine();
    }
    w.endLine();
    w.put("Verdict:");
    w.endLine();
    if (report.verdict.empty())
        w.put("(no verdict)");
    else
        w.name(report.verdict);
    w.endLine();
    w.endLine();
    if (report.claimants.empty()) {
        w.put("Claimants: none");
        w.endLine();
    } else {
        w.put("Claimants:");
        w.endLine();
        for (const QLClaimant& claimant : report.claimants) {
            writeClaimant(w, claimant);
            w.endLine();
        }
    }
    w.endLine();
    w.put("Active handler probe:");
    w.endLine();
    if (report.fileURL && !report.activeHandler)
        w.put(kNotProbedOnRequestLine);  // a file diagnosed without opening its preview
    else
        writeProbe(w, report.activeHandler);
    w.endLine();
    w.endLine();
    w.put("Raw pluginkit output:");
    w.endLine();
    if (report.fetchError) {
        w.put("(fetch failed: ");
        w.block(*report.fetchError);
        w.put(')');
    } else if (report.rawPluginkit.empty()) {
        w.put("(empty)");
    } else {
        w.block(trimLineBreaks(report.rawPluginkit));
    }
}

}  // namespace

std::vector<std::string> claimantReportLines(const QLClaimant& claimant) {
    LinesWriter lines{ReportEscapes{}};
    writeClaimant(lines, claimant);
    return lines.take();
}

std::vector<std::string> probeReportLines(const std::optional<ActiveHandlerProbeResult>& activeHandler) {
    LinesWriter lines{ReportEscapes{}};
    writeProbe(lines, activeHandler);
    return lines.take();
}

std::string renderReportText(const QLDiagnosisReport& report) {
    StringWriter text{ReportEscapes{}};
    writeReport(text, report);
    return text.take();
}

void writeReportText(std::ostream& out, const QLDiagnosisReport& report, const ReportEscapes& escapes) {
    StreamWriter stream(out, escapes);
    writeReport(stream, report);
}

}  // namespace tessamir
