// Colour as a user meets it: the built tessamir writing to a real pseudo-terminal or to a
// pipe, under each --color setting and environment.
#include <gtest/gtest.h>

#include <regex>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

using testing::ProgramResult;
using testing::RunOptions;
using testing::withoutColour;

class ColourWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        built = new testing::BuiltWorld(testing::kDemoWorld);
        ASSERT_TRUE(built->ok()) << built->buildResult().err;
    }
    static void TearDownTestSuite() {
        delete built;
        built = nullptr;
    }
    // The environment of a colour terminal, over whatever the test runs in.
    static ProgramResult tessamir(std::vector<std::string> args, bool onTerminal,
                                  std::vector<std::string> environment = {}) {
        args.insert(args.begin(), {TESSAMIR_CLI, "--system-root", built->root()});
        RunOptions options;
        options.outputOnTerminal = onTerminal;
        // The first entry of a name counts: the case's own come first.
        options.environment = std::move(environment);
        options.environment.insert(options.environment.end(), {"NO_COLOR=", "TERM=xterm-256color"});
        return testing::runProgram(args, options);
    }
    static std::string notes() { return testing::demoDocument(*built, "notes.md"); }

    static testing::BuiltWorld* built;
};
testing::BuiltWorld* ColourWorld::built = nullptr;

TEST_F(ColourWorld, OnlyATerminalIsColouredUnlessTheSettingOrTheEnvironmentSaysOtherwise) {
    const struct {
        std::vector<std::string> options;
        bool onTerminal;
        std::vector<std::string> environment;
        bool coloured;
    } cases[] = {
        {{}, true, {}, true},
        {{"--color=auto"}, true, {}, true},
        {{}, false, {}, false},  // a pipe
        {{}, true, {"NO_COLOR=1"}, false},
        {{}, true, {"TERM=dumb"}, false},
        {{"--color=never"}, true, {}, false},
        {{"--color", "never"}, true, {}, false},
        {{"--color=always"}, false, {}, true},
        {{"--color=always"}, true, {"NO_COLOR=1"}, true},  // the explicit choice wins
        {{"--color=always"}, false, {"TERM=dumb"}, true},
        {{"--color=never", "--color=always"}, false, {}, true},  // the last one given
    };
    const std::vector<std::vector<std::string>> commands = {
        {"list"}, {"report", "--no-probe", notes()}, {"explain", "--no-probe", notes()}};
    for (const auto& c : cases)
        for (const std::vector<std::string>& command : commands) {
            // The option is the program's: before the command as well as after it.
            for (const bool before : {true, false}) {
                std::vector<std::string> args = command;
                args.insert(before ? args.begin() : args.end(), c.options.begin(), c.options.end());
                SCOPED_TRACE(::testing::PrintToString(args) + (c.onTerminal ? " on a terminal " : " into a pipe ") +
                             ::testing::PrintToString(c.environment));
                const ProgramResult ran = tessamir(args, c.onTerminal, c.environment);
                ASSERT_EQ(ran.exitCode, 0) << ran.err;
                EXPECT_EQ(ran.err, "");
                EXPECT_EQ(ran.out.find('\x1b') != std::string::npos, c.coloured) << ran.out;
                // What is seen is the same text either way.
                EXPECT_EQ(withoutColour(ran.out), tessamir(command, false).out);
            }
        }
}

TEST_F(ColourWorld, TheMarksAndStalePathsAreColouredAndNothingElse) {
    const ProgramResult list = tessamir({"list"}, true);
    EXPECT_TRUE(list.out.starts_with("\x1b[32m+\x1b[0m app.inkwell.Inkwell.QuickLook (Inkwell) (3.2)" + std::string(17, ' ') +
                                     "/Applications/Inkwell.app/"))
        << list.out;
    EXPECT_NE(list.out.find("\n\x1b[2m?\x1b[0m com.panic.Nova.QuickLookPreviewExtension (Nova) (11.8)        "
                            "/Applications/Nova.app/"),
              std::string::npos);
    EXPECT_NE(list.out.find("\n\x1b[31m-\x1b[0m com.tarnwell.Peek.Preview (Peek) (1.6.2)"), std::string::npos);
    EXPECT_NE(list.out.find("\n\x1b[2m=\x1b[0m app.inkwell.Inkwell.QuickLook (Inkwell) (2.4)                 "
                            "\x1b[33m/Users/demo/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex\x1b[0m\n"),
              std::string::npos)
        << list.out;
    // Every sequence is one of the four colours or the reset.
    const std::string others = std::regex_replace(list.out, std::regex("\x1b\\[(32|31|2|33|0)m"), "");
    EXPECT_EQ(others.find('\x1b'), std::string::npos);

    const ProgramResult report = tessamir({"report", "--no-probe", notes()}, true);
    EXPECT_NE(report.out.find("\n  [\x1b[32m+\x1b[0m] app.inkwell.Inkwell.QuickLook (Inkwell) (3.2)\n"), std::string::npos)
        << report.out;
    EXPECT_NE(report.out.find("\n  [\x1b[2m=\x1b[0m] app.inkwell.Inkwell.QuickLook (Inkwell) (2.4)\n      path: "
                              "\x1b[33m/Users/demo/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex"
                              "\x1b[0m [stale]\n"),
              std::string::npos)
        << report.out;
    EXPECT_NE(report.out.find("\n  [\x1b[31m-\x1b[0m] com.tarnwell.Peek.Preview"), std::string::npos);
    // The raw listing is the tool's own text, its marks not coloured.
    EXPECT_EQ(report.out.substr(report.out.find("Raw pluginkit output:")).find('\x1b'), std::string::npos);

    const ProgramResult explain = tessamir({"explain", "--no-probe", notes()}, true);
    EXPECT_TRUE(explain.out.starts_with("[\x1b[32m+\x1b[0m] app.inkwell.Inkwell.QuickLook (Inkwell) claims "
                                        "net.daringfireball.markdown, this file's own type.\n\n"))
        << explain.out;
    EXPECT_NE(explain.out.find("\n\n[\x1b[31m-\x1b[0m] com.tarnwell.Peek.Preview (Peek) claims public.plain-text"),
              std::string::npos);
}

TEST_F(ColourWorld, JsonIsNeverColoured) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list", "--json"}, {"report", "--json", "--no-probe", notes()},
          {"explain", "--json", "--no-probe", notes()}}) {
        std::vector<std::string> args = command;
        args.insert(args.begin(), "--color=always");
        const ProgramResult ran = tessamir(args, true);
        ASSERT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_EQ(ran.out, tessamir(command, false).out) << ::testing::PrintToString(command);
        EXPECT_EQ(ran.out.find("\\u001b"), std::string::npos);
    }
}

TEST_F(ColourWorld, AWrongSettingIsAUsageError) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--color=alwys", "list"}, "tessamir: --color takes auto, always or never, not alwys\nDid you mean 'always'?\n"
                                    "Try 'tessamir --help'.\n"},
        {{"list", "--color"}, "tessamir: --color needs auto, always or never\nTry 'tessamir --help'.\n"},
        {{"--color", "list"}, "tessamir: --color takes auto, always or never, not list\nTry 'tessamir --help'.\n"},
        {{"--color=", "list"}, "tessamir: --color takes auto, always or never, not \nTry 'tessamir --help'.\n"},
        {{"--colour=always", "list"}, "tessamir: unknown option --colour=always\nTry 'tessamir --help'.\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult ran = tessamir(c.args, true);
        EXPECT_EQ(ran.exitCode, 2) << ::testing::PrintToString(c.args);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.err);
    }
}

}  // namespace
}  // namespace tessamir
