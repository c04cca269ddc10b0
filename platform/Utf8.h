#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessamir::utf8 {

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool isValid(std::string_view bytes);

// The output text rule for tool output: the bytes as text when they are valid UTF-8,
// otherwise the empty text.
std::string decodeOrEmpty(std::string bytes);

// Tool output as text where one bad byte must not cost the rest: valid UTF-8 is kept as
// is; each invalid sequence (the longest start of a well-formed one, else one byte) becomes
// U+FFFD, as the Unicode standard recommends.
std::string decodeReplacingInvalid(std::string bytes);

// Decodes the code point starting at bytes[pos] and returns its length in bytes. A byte
// that does not begin a well-formed sequence has length 1 and yields kInvalid.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;
std::size_t decodeAt(std::string_view bytes, std::size_t pos, char32_t& codePoint);

// Appends the UTF-8 encoding of a scalar value.
void append(std::string& out, char32_t codePoint);

// Unicode general category Zs (space separators).
bool isSpaceSeparator(char32_t codePoint);

}  // namespace tessamir::utf8
