#pragma once

#include <string>
#include <vector>

#include "engine/Generators.h"
#include "engine/Inventory.h"

namespace tessamir::cli {

// One line per record, in order: glyph, bundle ID with " (App)" when it lies in an app and
// " (version)" when there is one, and the path, the paths aligned in one column. Every line
// ends with a line feed. With colour the mark and a stale path are in their colours (terminal text: the records are
// made terminal text first); the columns stay where they are.
std::string inventoryLines(const std::vector<QLExtensionRecord>& records, bool colour = false);

// One line per generator, in order: the type, then (aligned) the path and " (VERSION)",
// " (VERSION, loaded)" or " (loaded)". Every line ends with a line feed.
std::string generatorLines(const std::vector<QLGenerator>& generators);

}  // namespace tessamir::cli
