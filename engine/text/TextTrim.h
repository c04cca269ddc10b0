#pragma once

#include <string_view>

namespace tessamir {

// Removes leading and trailing horizontal tabs and Unicode space separators (Zs) from
// UTF-8 text. Line feeds and carriage returns stay. Bytes that are not well-formed
// UTF-8 count as non-blank.
std::string_view trimBlanks(std::string_view text);

// Removes leading and trailing line breaks from UTF-8 text: line feed, vertical tab, form
// feed, carriage return, next line (U+0085), line separator (U+2028) and paragraph separator
// (U+2029). Blanks and tabs at the ends stay, and so does every line break inside.
std::string_view trimLineBreaks(std::string_view text);

namespace detail {
inline bool plainEdge(char c) { return c != ' ' && c != '\t' && static_cast<unsigned char>(c) < 0x80; }
}  // namespace detail

// trimBlanks, without a call for text whose ends are already plain ASCII.
inline std::string_view trimBlanksFast(std::string_view text) {
    if (!text.empty() && detail::plainEdge(text.front()) && detail::plainEdge(text.back())) return text;
    return trimBlanks(text);
}

}  // namespace tessamir
