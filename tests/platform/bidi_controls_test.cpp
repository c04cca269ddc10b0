// The one set of characters that reorder the text around them, for every front end.
#include "platform/BidiControls.h"

#include <gtest/gtest.h>

#include <set>

namespace tessamir {
namespace {

TEST(BidiControls, TheSetIsTheEmbeddingsOverridesIsolatesAndMarksAndNothingElse) {
    const std::set<char32_t> controls = {
        0x202A, 0x202B, 0x202C, 0x202D, 0x202E,  // embeddings, pop and overrides
        0x2066, 0x2067, 0x2068, 0x2069,          // isolates
        0x200E, 0x200F, 0x061C,                  // the left-to-right, right-to-left and Arabic letter marks
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (isBidiControl(c) != controls.contains(c)) ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c);
    // Beyond Unicode: neither a control nor a crash.
    EXPECT_FALSE(isBidiControl(0x110000));
    EXPECT_FALSE(isBidiControl(0xFFFFFFFF));
}

}  // namespace
}  // namespace tessamir
