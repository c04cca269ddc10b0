// Colour on a terminal: when it is chosen, and what list colours (the marks and the stale
// paths, nothing else, the columns where they were).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "FakePlugInKit.h"
#include "cli/Commands.h"
#include "cli/TerminalColour.h"
#include "tests/cli/CliTestSupport.h"

namespace tessamir::cli {
namespace {

using testing::withoutColour;

TEST(Colour, ChosenBySettingTerminalAndEnvironment) {
    using enum ColourChoice;
    const struct {
        ColourChoice choice;
        bool terminal;
        const char* noColor;
        const char* term;
        bool coloured;
    } cases[] = {
        {automatic, true, nullptr, "xterm-256color", true},
        {automatic, true, nullptr, nullptr, true},
        {automatic, true, "", "xterm", true},  // set but empty counts as unset
        {automatic, true, "1", "xterm", false},
        {automatic, true, "0", "xterm", false},  // any value that is not empty
        {automatic, true, nullptr, "dumb", false},
        {automatic, true, nullptr, "dumber", true},
        {automatic, false, nullptr, "xterm", false},  // a pipe or a file
        {always, false, nullptr, "xterm", true},
        {always, true, "1", "xterm", true},  // the explicit choice wins over the environment
        {always, false, nullptr, "dumb", true},
        {never, true, nullptr, "xterm", false},
        {never, false, nullptr, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coloursOutput(c.choice, c.terminal, c.noColor, c.term), c.coloured)
            << static_cast<int>(c.choice) << " terminal " << c.terminal << " NO_COLOR "
            << (c.noColor ? c.noColor : "(unset)") << " TERM " << (c.term ? c.term : "(unset)");
}

TEST(Colour, TheWordsOfTheOption) {
    EXPECT_EQ(colourChoiceFromWord("auto"), ColourChoice::automatic);
    EXPECT_EQ(colourChoiceFromWord("always"), ColourChoice::always);
    EXPECT_EQ(colourChoiceFromWord("never"), ColourChoice::never);
    for (const std::string_view word : {"", "Always", "yes", "auto "}) EXPECT_FALSE(colourChoiceFromWord(word)) << word;
}

TEST(Colour, EachToneIsItsSequenceAroundTheTextAndAReset) {
    EXPECT_EQ(toned(MarkTone::used, "+"), "\x1b[32m+\x1b[0m");
    EXPECT_EQ(toned(MarkTone::ignored, "-"), "\x1b[31m-\x1b[0m");
    EXPECT_EQ(toned(MarkTone::quiet, "?"), "\x1b[2m?\x1b[0m");
    EXPECT_EQ(toned(MarkTone::stale, "/Users/x/A.appex"), "\x1b[33m/Users/x/A.appex\x1b[0m");
}

struct Listed {
    int status;
    std::string out;
};

Listed list(const std::string& listing, bool colour, std::vector<std::string> words = {}) {
    testing::FakePlugInKit fake;
    fake.listing = listing;
    std::ostringstream out, err;
    Console console{out, err};
    console.colour = colour;
    Services services = hostServices(SystemRoot("/nonexistent-root"));
    services.pluginkit = std::shared_ptr<ExtensionListing>(&fake, [](auto*) {});
    const int status = runCommand("list", words, services, console);
    return {status, out.str()};
}

TEST(Colour, ListColoursTheMarksAndTheStalePathsAndKeepsItsColumns) {
    const std::string listing =
        "+    app.inkwell.Inkwell.QuickLook(3.2)\tU1\t2026-01-01 00:00:00 +0000\t/Applications/Inkwell.app/Contents/PlugIns/I.appex\n"
        "-    com.peektext.PeekText.Preview(1)\tU2\t2026-01-01 00:00:00 +0000\t/Applications/Peek.app/Contents/PlugIns/P.appex\n"
        "?    dev.x.Evil\x1b[31m(0.9)\tU3\t2026-01-01 00:00:00 +0000\t/Users/demo/DerivedData/\x1b]0;t\x07/E.appex\n"
        "=    app.inkwell.Inkwell.QuickLook(2.4)\tU4\t2026-01-01 00:00:00 +0000\t/Users/demo/Applications/Inkwell.app/Contents/PlugIns/I.appex\n";
    const Listed plain = list(listing, false);
    const Listed coloured = list(listing, true);
    ASSERT_EQ(coloured.status, kSuccess);
    EXPECT_EQ(coloured.out,
              "\x1b[32m+\x1b[0m app.inkwell.Inkwell.QuickLook (Inkwell) (3.2)  "
              "/Applications/Inkwell.app/Contents/PlugIns/I.appex\n"
              "\x1b[31m-\x1b[0m com.peektext.PeekText.Preview (Peek) (1)       "
              "/Applications/Peek.app/Contents/PlugIns/P.appex\n"
              "\x1b[2m?\x1b[0m dev.x.Evil\\x1B[31m (0.9)" + std::string(23, ' ') +
              "\x1b[33m/Users/demo/DerivedData/\\x1B]0;t\\x07/E.appex\x1b[0m\n"
              "\x1b[2m=\x1b[0m app.inkwell.Inkwell.QuickLook (Inkwell) (2.4)  "
              "\x1b[33m/Users/demo/Applications/Inkwell.app/Contents/PlugIns/I.appex\x1b[0m\n");
    // The same text as without colour: the names' own escapes stay visible, the columns stay.
    EXPECT_EQ(withoutColour(coloured.out), plain.out);
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    // JSON is never coloured.
    const Listed json = list(listing, true, {"--json"});
    EXPECT_EQ(json.out, list(listing, false, {"--json"}).out);
    EXPECT_EQ(json.out.find("\\u001b[32m"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace tessamir::cli
