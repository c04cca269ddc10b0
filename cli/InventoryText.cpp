#include "cli/InventoryText.h"

#include "cli/TerminalColour.h"
#include "engine/text/ExtensionName.h"
#include "engine/text/StateMarks.h"
#include "platform/Utf8.h"

namespace tessamir::cli {
namespace {

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        i += utf8::decodeAt(text, i, cp);
        ++width;
    }
    return width;
}

// The first column is as wide as its longest entry up to this; a longer entry runs on into
// the next column instead of widening every line.
constexpr std::size_t kWidestColumn = 60;

std::size_t paddingAfter(std::size_t columnWidth, std::size_t entryWidth) {
    return (entryWidth < columnWidth ? columnWidth - entryWidth : 0) + 2;
}

std::string nameColumn(const QLExtensionRecord& record) {
    std::string name = identifierAndApp(record);
    if (record.version) name += " (" + *record.version + ")";
    return name;
}

}  // namespace

std::string inventoryLines(const std::vector<QLExtensionRecord>& records, bool colour) {
    std::size_t width = 0;
    for (const QLExtensionRecord& record : records) width = std::max(width, displayWidth(nameColumn(record)));
    width = std::min(width, kWidestColumn);
    std::string out;
    for (const QLExtensionRecord& record : records) {
        const std::string name = nameColumn(record);
        if (colour)
            appendToned(out, stateTone(record.state), stateSymbol(record.state));
        else
            out += stateSymbol(record.state);
        out += ' ';
        out += name;
        if (record.path) {
            out.append(paddingAfter(width, displayWidth(name)), ' ');
            if (colour && hasStalePath(record))
                appendToned(out, MarkTone::stale, *record.path);
            else
                out += *record.path;
        }
        out += '\n';
    }
    return out;
}

std::string generatorLines(const std::vector<QLGenerator>& generators) {
    std::size_t width = 0;
    for (const QLGenerator& generator : generators) width = std::max(width, displayWidth(generator.type));
    width = std::min(width, kWidestColumn);
    std::string out;
    for (const QLGenerator& generator : generators) {
        out += generator.type;
        out.append(paddingAfter(width, displayWidth(generator.type)), ' ');
        out += generator.path;
        if (generator.version) out += " (" + *generator.version + (generator.loaded ? ", loaded)" : ")");
        else if (generator.loaded) out += " (loaded)";
        out += '\n';
    }
    return out;
}

}  // namespace tessamir::cli
