#include "engine/text/TextTrim.h"

#include <array>

#include "platform/Utf8.h"

namespace tessamir {
namespace {

// Length of the blank code point at text[pos], or 0 when it is not blank.
std::size_t blankLengthAt(std::string_view text, std::size_t pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b == ' ' || b == '\t') return 1;
    if (b < 0x80) return 0;
    char32_t cp;
    const std::size_t len = utf8::decodeAt(text, pos, cp);
    return cp != utf8::kInvalid && utf8::isSpaceSeparator(cp) ? len : 0;
}

// The line breaks in UTF-8. The multi-byte ones start with a lead byte, so matching them as
// byte strings at either end never splits a character of well-formed text.
constexpr std::array<std::string_view, 7> kLineBreaks = {
    "\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9",
};

}  // namespace

std::string_view trimLineBreaks(std::string_view text) {
    bool trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        for (std::string_view lineBreak : kLineBreaks) {
            if (text.starts_with(lineBreak)) {
                text.remove_prefix(lineBreak.size());
                trimmed = true;
            }
            if (text.ends_with(lineBreak)) {
                text.remove_suffix(lineBreak.size());
                trimmed = true;
            }
        }
    }
    return text;
}

std::string_view trimBlanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = blankLengthAt(text, begin);
        if (len == 0) break;
        begin += len;
    }
    // Trailing side: plain ASCII ends are the common case; otherwise walk forward,
    // since UTF-8 cannot be decoded reliably from the back of possibly broken text.
    std::size_t end = text.size();
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    if (end > begin && static_cast<unsigned char>(text[end - 1]) >= 0x80) {
        std::size_t pos = begin;
        std::size_t lastContentEnd = begin;
        while (pos < end) {
            const std::size_t blank = blankLengthAt(text, pos);
            if (blank) {
                pos += blank;
                continue;
            }
            char32_t cp;
            pos += utf8::decodeAt(text, pos, cp);
            lastContentEnd = pos;
        }
        end = lastContentEnd;
    }
    return text.substr(begin, end - begin);
}

}  // namespace tessamir
