#pragma once

#include <cstddef>
#include <string_view>

namespace tessamir {

// The position of the last byte c in text, or npos: string_view::rfind, but with the C
// library's vectorised reverse search where it has one.
std::size_t lastByteOf(std::string_view text, char c);

}  // namespace tessamir
