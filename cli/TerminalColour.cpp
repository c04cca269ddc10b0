#include "cli/TerminalColour.h"

#include <cstring>

namespace tessamir::cli {
namespace {

// ECMA-48 Select Graphic Rendition: 32 green, 31 red, 2 faint, 33 yellow; 0 resets all.
std::string_view startOf(MarkTone tone) {
    switch (tone) {
        case MarkTone::used: return "\x1b[32m";
        case MarkTone::ignored: return "\x1b[31m";
        case MarkTone::quiet: return "\x1b[2m";
        case MarkTone::stale: return "\x1b[33m";
    }
    return {};
}
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

std::optional<ColourChoice> colourChoiceFromWord(std::string_view word) {
    if (word == kColourWords[0]) return ColourChoice::automatic;
    if (word == kColourWords[1]) return ColourChoice::always;
    if (word == kColourWords[2]) return ColourChoice::never;
    return std::nullopt;
}

bool coloursOutput(ColourChoice choice, bool outputIsTerminal, const char* noColor, const char* term) {
    switch (choice) {
        case ColourChoice::always: return true;
        case ColourChoice::never: return false;
        case ColourChoice::automatic: break;
    }
    if (!outputIsTerminal) return false;
    if (noColor && *noColor) return false;
    return !(term && std::strcmp(term, "dumb") == 0);
}

void appendToned(std::string& out, MarkTone tone, std::string_view safeText) {
    out += startOf(tone);
    out += safeText;
    out += kReset;
}

std::string toned(MarkTone tone, std::string_view safeText) {
    std::string out;
    appendToned(out, tone, safeText);
    return out;
}

}  // namespace tessamir::cli
