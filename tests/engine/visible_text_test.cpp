// What the window shows of a name: the controls that reorder text are written out.
#include "engine/text/VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace tessamir {
namespace {

TEST(VisibleText, WritesOutEveryBidirectionalControlAndKeepsEverythingElse) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"com.example.plain", "com.example.plain"},
        {"org.\u202Eevil", "org.\\u202Eevil"},
        {"\u202A\u202B\u202C\u202D", "\\u202A\\u202B\\u202C\\u202D"},
        {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        {"a\u200Eb\u200Fc\u061Cd", "a\\u200Eb\\u200Fc\\u061Cd"},
        // Neighbours that are text, line breaks, a tab and a dash.
        {"\u202F\u2065\u206A\u061B\u2014\u200A", "\u202F\u2065\u206A\u061B\u2014\u200A"},
        {"line one\nline two\tend", "line one\nline two\tend"},
        // Bytes that are not UTF-8 are shown as the terminal shows them.
        {"bad\xE2\x80 \xD8", "bad\\xE2\\x80 \\xD8"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(visibleText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace tessamir
