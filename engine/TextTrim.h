#pragma once

#include <string_view>

namespace tessamir {

// Removes leading and trailing horizontal tabs and Unicode space separators (Zs) from
// UTF-8 text. Line feeds and carriage returns stay. Bytes that are not well-formed
// UTF-8 count as non-blank.
std::string_view trimBlanks(std::string_view text);

}  // namespace tessamir
