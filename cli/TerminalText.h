#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/Generators.h"
#include "engine/Inventory.h"
#include "engine/text/ReportText.h"

namespace tessamir::cli {

// Text for a terminal: every invisible character written as a visible escape
// (engine/text/VisibleText.h, the same escapes as the window's), so that a name cannot move
// the cursor, recolour or retitle the terminal, start a line of its own or hide a character.
std::string terminalText(std::string_view text);

// terminalText that keeps line feeds and tabs: for text whose lines and columns are its own
// (a tool's output).
std::string terminalLines(std::string_view text);

// The record with its bundle ID, version and path made terminal text.
QLExtensionRecord terminalRecord(QLExtensionRecord record);

// The generator with its type, path and version made terminal text.
QLGenerator terminalGenerator(QLGenerator generator);

// The report's texts made terminal text as it is written (writeReportText): every name,
// path, type and the verdict as terminalText, the listing and a failure's description as
// terminalLines; with colour, the state marks and stale paths also in their colours.
ReportEscapes terminalReportEscapes(bool colour = false);

}  // namespace tessamir::cli
