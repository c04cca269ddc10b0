#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/Generators.h"
#include "engine/Inventory.h"

namespace tessamir::cli {

// Text for a terminal: every invisible character written as a visible escape
// (engine/text/VisibleText.h, the same escapes as the window's), so that a name cannot move
// the cursor, recolour or retitle the terminal, start a line of its own or hide a character.
std::string terminalText(std::string_view text);

// terminalText that keeps line feeds and tabs: for text whose lines and columns are its own
// (a tool's output).
std::string terminalLines(std::string_view text);

// The record with its bundle ID, version and path made terminal text.
ExtensionRecord terminalRecord(ExtensionRecord record);

// The generator with its type, path and version made terminal text.
Generator terminalGenerator(Generator generator);

// The report with every name, path, type and message in it made terminal text, ready to be
// rendered for a terminal.
DiagnosisReport terminalReport(DiagnosisReport report);

}  // namespace tessamir::cli
