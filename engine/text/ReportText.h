#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ActiveHandlerProbeResult.h"
#include "engine/Claimants.h"
#include "engine/DiagnosisReport.h"
#include "engine/text/StateMarks.h"

namespace tessamir {

// The plain-text diagnostic report for the pasteboard: lines joined by line feeds, with no
// line feed at either end (unless the raw listing itself leaves an empty last line).
std::string renderReportText(const QLDiagnosisReport& report);

// How a reader other than the pasteboard needs the report's texts made safe: `name` takes
// every name, path, type identifier and the verdict, `block` the raw listing and a failed
// listing's description, whose line breaks are their own. Each appends text, made safe, to
// out; an absent one appends it unchanged. `toned`, where set, appends a state mark or a
// stale path, already made safe, set apart in its tone; unset, nothing is toned.
struct ReportEscapes {
    void (*name)(std::string& out, std::string_view text) = nullptr;
    void (*block)(std::string& out, std::string_view text) = nullptr;
    void (*toned)(std::string& out, MarkTone tone, std::string_view safeText) = nullptr;
};

// The same text written to out as it is made, each text escaped as it goes: no copy of the
// report or of the raw listing is made.
void writeReportText(std::ostream& out, const QLDiagnosisReport& report, const ReportEscapes& escapes = {});

// One claimant's lines: state and identifier, then path, declared types and side-effect
// note where present.
std::vector<std::string> claimantReportLines(const QLClaimant& claimant);

// The probe's line for a file diagnosed without opening its preview.
inline constexpr const char* kNotProbedOnRequestLine = "  Not probed (no preview opened, as asked).";

// The probe's one line.
std::vector<std::string> probeReportLines(const std::optional<ActiveHandlerProbeResult>& activeHandler);

}  // namespace tessamir
