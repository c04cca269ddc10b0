/*
 * Decodes, checks and writes UTF-8 one code point at a time. The validity check and the replacing
 * decoder both step through their input with one strict decoder, so they agree on which bytes are
 * well-formed. Text that is already valid comes back unchanged; otherwise one decoder gives up
 * with an empty string and the other substitutes U+FFFD.
 */
#include "platform/Utf8.h"

namespace tessamir::utf8 {

// Needs pos < s.size(), since the lead byte is read unchecked. Failure shows only in cp: the
// return value is then 1, the same as for an ASCII byte. C3 A9 gives 0x03, then (0x03 << 6) | 0x29
// = 0xE9, length 2.
std::size_t decodeAt(std::string_view s, std::size_t pos, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to the invalid
    // branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2; min = 0x80; cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3; min = 0x800; cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4; min = 0x10000; cp = b0 & 0x07;
    } else {
        cp = kInvalid;
        return 1;
    }
    if (pos + len > s.size()) {
        cp = kInvalid;
        return 1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            cp = kInvalid;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Catches what the bit patterns let through: E0 80 80 decodes to 0, below min; ED A0 80 is the
    // surrogate 0xD800; F4 90 80 80 is 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kInvalid;
        return 1;
    }
    return len;
}

bool isValid(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        // Fast path over ASCII runs, eight bytes at a time.
        while (i + 8 <= n) {
            unsigned long long word = 0;
            for (int k = 0; k < 8; ++k)
                word |= static_cast<unsigned long long>(static_cast<unsigned char>(s[i + k])) << (8 * k);
            // A set top bit means a non-ASCII byte somewhere in these eight; the code below then
            // advances by one character and the word test is tried again.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = decodeAt(s, i, cp);
        if (cp == kInvalid) return false;
        i += len;
    }
    return true;
}

std::string decodeOrEmpty(std::string bytes) {
    if (!isValid(bytes)) return {};
    return bytes;
}

namespace {

// Length of the invalid sequence at bytes[pos]: the lead byte and the continuation bytes
// that still begin a well-formed sequence with it, at least 1.
std::size_t invalidSequenceLength(std::string_view s, std::size_t pos) {
    // E2 82 41 gives 2, so the 41 survives as a letter; ED A0 80 gives 1, because A0 is above the
    // 9F limit that keeps surrogates out.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t len;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    if (pos + i >= s.size()) return 1;
    const auto b1 = static_cast<unsigned char>(s[pos + i]);
    if (b1 < low || b1 > high) return 1;
    for (++i; i < len && pos + i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) break;
    return i;
}

}  // namespace

std::string decodeReplacingInvalid(std::string bytes) {
    if (isValid(bytes)) return bytes;
    std::string out;
    // Only a starting guess: a single bad byte becomes three, so the string may still grow.
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t pos = 0, valid = 0;  // bytes[valid, pos) is well-formed and not yet copied
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t cp;
        const std::size_t len = decodeAt(bytes, pos, cp);
        if (cp != kInvalid) {
            pos += len;
            continue;
        }
        out.append(bytes, valid, pos - valid);
        out += "\xEF\xBF\xBD";
        // Always at least 1, so the loop advances.
        pos += invalidSequenceLength(bytes, pos);
        valid = pos;
    }
    out.append(bytes, valid, pos - valid);
    return out;
}

// The size of cp alone picks the length. 0x20AC takes three bytes: E2 82 AC.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Tabs and line breaks are not counted.
bool isSpaceSeparator(char32_t cp) {
    switch (cp) {
    case 0x0020: case 0x00A0: case 0x1680: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace tessamir::utf8
