#pragma once

#include <string>
#include <string_view>

namespace tessamir {

// text as the window shows a name, a path or a tool's message: every bidirectional control
// written as its escape (U+202E becomes the six characters \u202E), so that it cannot
// reorder what surrounds it. Everything else, line breaks and bytes that are not UTF-8
// included, is kept as it is.
std::string visibleText(std::string_view text);

}  // namespace tessamir
