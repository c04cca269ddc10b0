#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/Inventory.h"

namespace tessamir::cli {

// {"bundleID", "state", "version", "path"}; absent values are null.
nlohmann::json toJson(const QLExtensionRecord& record);
nlohmann::json toJson(const std::vector<QLExtensionRecord>& records);

// The report's fields by their names; absent values are null.
nlohmann::json toJson(const QLClaimant& claimant);
nlohmann::json toJson(const ActiveHandlerProbeResult& probe);
nlohmann::json toJson(const QLDiagnosisReport& report);

// Compact JSON text; any byte that is not UTF-8 is replaced rather than failing.
std::string dumpJson(const nlohmann::json& value);

}  // namespace tessamir::cli
