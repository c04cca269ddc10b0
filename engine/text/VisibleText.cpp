#include "engine/text/VisibleText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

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

// Where the run of printable ASCII starting at i ends (with keepLayout, newlines and tabs
// count as printable). Eight bytes at a time where all eight are printable.
std::size_t plainRunEnd(std::string_view text, std::size_t i, bool keepLayout) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    const char* bytes = text.data();
    const std::size_t size = text.size();
    while (i < size) {
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            const std::uint64_t del = word ^ (0x7F * ones);
            // A byte at or above 0x80, below 0x20, or equal to 0x7F: the bytes are looked at one by one.
            if ((word & high) | ((word - 0x20 * ones) & ~word & high) | ((del - ones) & ~del & high)) break;
        }
        if (i >= size) break;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b < 0x20 || b >= 0x7F) && !(keepLayout && (b == '\n' || b == '\t'))) break;
        ++i;
    }
    return i;
}

}  // namespace

void appendEscapedText(std::string& out, std::string_view text, bool keepLayout) {
    for (std::size_t i = 0; i < text.size();) {
        // Runs of printable ASCII, the bulk of any listing, go in one piece.
        const std::size_t plainEnd = plainRunEnd(text, i, keepLayout);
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
    for (std::size_t i = plainRunEnd(text, 0, keepLayout); i < text.size(); i = plainRunEnd(text, i, keepLayout)) {
        if (static_cast<unsigned char>(text[i]) < 0x80) return false;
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
