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

// Long runs of plain text are taken eight bytes at a time: whatever stands at any place of
// such a run, and runs ending at any place, come out as one byte at a time would.
TEST(VisibleText, AnythingAtAnyPlaceOfALongPlainRunIsWrittenOutTheSame) {
    const struct {
        std::string inserted, escaped, laidOut;  // laidOut: with newlines and tabs kept
    } cases[] = {
        {"\x01", "\\x01", "\\x01"},
        {"\x1F", "\\x1F", "\\x1F"},
        {"\x7F", "\\x7F", "\\x7F"},
        {"\n", "\\n", "\n"},
        {"\t", "\\t", "\t"},
        {"\r", "\\r", "\\r"},
        {" ~", " ~", " ~"},
        {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
        {"\u202E", "\\u202E", "\\u202E"},
        {"\xC2\x85", "\\u0085", "\\u0085"},
        {"\xFF", "\\xFF", "\\xFF"},
    };
    for (const auto& c : cases) {
        for (std::size_t at = 0; at <= 20; ++at) {
            for (std::size_t after : {0, 1, 7, 8, 9, 17}) {
                const std::string before(at, 'a'), rest(after, 'z');
                SCOPED_TRACE(c.escaped + " at " + std::to_string(at) + " then " + std::to_string(after));
                EXPECT_EQ(escapedText(before + c.inserted + rest, false), before + c.escaped + rest);
                EXPECT_EQ(escapedText(before + c.inserted + rest, true), before + c.laidOut + rest);
                EXPECT_EQ(isVisibleAsIs(before + c.inserted + rest, true), c.laidOut == c.inserted);
            }
        }
    }
}

}  // namespace
}  // namespace tessamir
