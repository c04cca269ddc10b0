#include "engine/text/VisibleText.h"

#include <cstdio>

#include "platform/InvisibleCharacters.h"
#include "platform/Utf8.h"

namespace tessamir {
namespace {

void appendHex(std::string& out, const char* prefix, unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    out += prefix;
    out += digits;
}

}  // namespace

void appendEscapedText(std::string& out, std::string_view text, bool keepLayout) {
    for (std::size_t i = 0; i < text.size();) {
        // Runs of printable ASCII, the bulk of any listing, go in one piece.
        std::size_t plainEnd = i;
        while (plainEnd < text.size()) {
            const auto b = static_cast<unsigned char>(text[plainEnd]);
            if ((b < 0x20 || b >= 0x7F) && !(keepLayout && (b == '\n' || b == '\t'))) break;
            ++plainEnd;
        }
        if (plainEnd > i) {
            out.append(text.substr(i, plainEnd - i));
            i = plainEnd;
            continue;
        }
        char32_t cp;
        const std::size_t length = utf8::decodeAt(text, i, cp);
        if (cp == utf8::kInvalid) {
            appendHex(out, "\\x", static_cast<unsigned char>(text[i]));
        } else if (keepLayout && (cp == '\n' || cp == '\t')) {
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            appendHex(out, "\\x", static_cast<unsigned>(cp));
        } else if (cp >= 0x80 && cp <= 0x9F) {
            appendHex(out, "\\u00", static_cast<unsigned>(cp));
        } else if (isInvisibleCharacter(cp)) {
            appendHex(out, "\\u", static_cast<unsigned>(cp >> 8));
            appendHex(out, "", static_cast<unsigned>(cp));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

std::string escapedText(std::string_view text, bool keepLayout) {
    std::string out;
    out.reserve(text.size());
    appendEscapedText(out, text, keepLayout);
    return out;
}

bool isVisibleAsIs(std::string_view text, bool keepLayout) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b >= 0x20 && b < 0x7F) || (keepLayout && (b == '\n' || b == '\t'))) {
            ++i;
            continue;
        }
        if (b < 0x80) return false;
        char32_t cp;
        i += utf8::decodeAt(text, i, cp);
        if (cp == utf8::kInvalid || isInvisibleCharacter(cp)) return false;
    }
    return true;
}

std::string visibleText(std::string_view text) {
    return isVisibleAsIs(text, true) ? std::string(text) : escapedText(text, true);
}

}  // namespace tessamir
