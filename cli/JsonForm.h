#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/Inventory.h"

namespace tessamir::cli {

// {"bundleID", "state", "version", "path"}; absent values are null.
nlohmann::json toJson(const QLExtensionRecord& record);
nlohmann::json toJson(const std::vector<QLExtensionRecord>& records);

// Compact JSON text; any byte that is not UTF-8 is replaced rather than failing.
std::string dumpJson(const nlohmann::json& value);

}  // namespace tessamir::cli
