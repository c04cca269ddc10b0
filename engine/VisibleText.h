#pragma once

#include <string>
#include <string_view>

namespace tessamir {

// The invisible characters that reorder the text around them: the embedding, override and
// isolate controls (U+202A to U+202E, U+2066 to U+2069) and the marks U+200E, U+200F and
// U+061C. Inside a bundle identifier or a path they can make "org.<U+202E>live" read as
// something else than what it is.
bool isBidiControl(char32_t codePoint);

// text as the window shows a name, a path or a tool's message: every bidirectional control
// written as its escape (U+202E becomes the six characters \u202E), so that it cannot
// reorder what surrounds it. Everything else, line breaks and bytes that are not UTF-8
// included, is kept as it is.
std::string visibleText(std::string_view text);

}  // namespace tessamir
