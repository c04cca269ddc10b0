#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/ActiveHandlerProbeResult.h"
#include "engine/Claimants.h"
#include "engine/DiagnosisReport.h"

namespace tessamir {

// The plain-text diagnostic report for the pasteboard: lines joined by line feeds, with no
// line feed at either end (unless the raw listing itself leaves an empty last line).
std::string renderReportText(const DiagnosisReport& report);

// The same text written to out, without a copy of the raw listing.
void writeReportText(std::ostream& out, const DiagnosisReport& report);

// One claimant's lines: state and identifier, then path, declared types and side-effect
// note where present.
std::vector<std::string> claimantReportLines(const Claimant& claimant);

// The probe's line for a file diagnosed without opening its preview.
inline constexpr const char* kNotProbedOnRequestLine = "  Not probed (no preview opened, as asked).";

// The probe's one line.
std::vector<std::string> probeReportLines(const std::optional<ActiveHandlerProbeResult>& activeHandler);

}  // namespace tessamir
