#pragma once

namespace tessamir {

// The invisible characters that reorder the text around them: the embedding, override and
// isolate controls (U+202A to U+202E, U+2066 to U+2069) and the marks U+200E, U+200F and
// U+061C. Inside a bundle identifier, a path or a feed's version they can make
// "org.<U+202E>live" read as something else than what it is.
bool isBidiControl(char32_t codePoint);

}  // namespace tessamir
