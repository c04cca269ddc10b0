#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/text/ExplainText.h"
#include "engine/Generators.h"
#include "engine/Inventory.h"

namespace tessamir::cli {

// {"bundleID", "state", "version", "path", "appName"}; absent values are null.
nlohmann::json toJson(const QLExtensionRecord& record);
nlohmann::json toJson(const std::vector<QLExtensionRecord>& records);

// The report's fields by their names; absent values are null. A claimant of the report also
// carries its claim on the report's type tree: matchedType, matchDepth (the level), broad.
nlohmann::json toJson(const QLClaimant& claimant);
nlohmann::json toJson(const QLClaimant& claimant, const std::vector<std::string>& typeTree,
                      const std::vector<std::size_t>& typeLevels = {});
nlohmann::json toJson(const ActiveHandlerProbeResult& probe);
nlohmann::json toJson(const QLDiagnosisReport& report);

// {"type", "path", "version" (null when absent), "loaded"}.
nlohmann::json toJson(const QLGenerator& generator);
nlohmann::json toJson(const std::vector<QLGenerator>& generators);
// {"type", "path", "version", "matchDepth"}.
nlohmann::json toJson(const QLGeneratorMatch& match);

// The explanation of a report: {"file", "typeTree", "claimants": [{"bundleID", "state",
// "path", "appName", "matchedType", "matchDepth", "broad", "paragraph"}], "noClaimants",
// "otherDeclarations": [{"type", "app" (null for the system's own)}], "generators", "generatorsParagraph",
// "serving": {"probed", "bundleIDs", "paragraph"}, "note"}.
nlohmann::json toJson(const ReportExplanation& explanation, const QLDiagnosisReport& report);

// Compact JSON text; any byte that is not UTF-8 is replaced rather than failing.
std::string dumpJson(const nlohmann::json& value);

}  // namespace tessamir::cli
