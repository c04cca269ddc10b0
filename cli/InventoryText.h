#pragma once

#include <string>
#include <vector>

#include "engine/Inventory.h"

namespace tessamir::cli {

// One line per record, in order: glyph, bundle ID with " (version)" when there is one,
// and the path, the paths aligned in one column. Every line ends with a line feed.
std::string inventoryLines(const std::vector<QLExtensionRecord>& records);

}  // namespace tessamir::cli
