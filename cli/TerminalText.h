#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/Generators.h"
#include "engine/Inventory.h"

namespace tessamir::cli {

// Text for a terminal: every control character written as an escape, so that a name cannot
// move the cursor, recolour or retitle the terminal, or start a line of its own. Line feed,
// tab and carriage return become \n, \t and \r; other C0 controls, DEL and bytes that are not
// UTF-8 become \xHH; C1 controls (U+0080 to U+009F) become \u00HH, and the bidirectional
// controls (engine/VisibleText.h), which would reorder what surrounds them, \uHHHH.
// Everything else is kept.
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
