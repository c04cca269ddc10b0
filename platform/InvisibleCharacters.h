#pragma once

namespace tessamir {

// The characters that never reach a person as they are, in the terminal or in the window:
// they are invisible, or they move, reorder or break the text around them. The C0 controls,
// DEL, the C1 controls (U+0080 to U+009F), the bidirectional controls (platform/BidiControls.h),
// the line and paragraph separators U+2028 and U+2029, the zero-width characters U+200B,
// U+200C, U+200D and U+2060, and the byte order mark U+FEFF. Both front ends write them as
// escapes; the completions leave out names holding one.
bool isInvisibleCharacter(char32_t codePoint);

}  // namespace tessamir
