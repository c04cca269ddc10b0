#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace tessamir::cli {
namespace {

using Words = std::vector<std::string>;

TEST(ParseInvocation, TheSystemRootIsTakenBeforeOrAfterTheCommand) {
    const struct {
        Words argv;
        std::string root, command;
        Words arguments;
    } cases[] = {
        {{"--system-root", "/w", "list"}, "/w", "list", {}},
        {{"--system-root=/w", "report", "f.md"}, "/w", "report", {"f.md"}},
        {{"report", "f.md", "--system-root", "/w", "--json"}, "/w", "report", {"f.md", "--json"}},
        {{"prefer", "--system-root=/w", "id", "f"}, "/w", "prefer", {"id", "f"}},
        // Given twice, the last one counts, wherever it stands.
        // After a lone "--" every word is the command's own.
        {{"use", "--", "--system-root", "/w"}, "", "use", {"--", "--system-root", "/w"}},
        // Only the option itself: a longer word is left to the command to refuse.
        {{"list", "--system-rooted"}, "", "list", {"--system-rooted"}},
        // The folder is taken as given, even when it looks like an option.
        {{"list", "--system-root", "--json"}, "--json", "list", {}},
    };
    for (const auto& c : cases) {
        const ParseOutcome parsed = parseInvocation(c.argv);
        ASSERT_TRUE(parsed.invocation) << parsed.error;
        EXPECT_EQ(parsed.invocation->systemRoot, c.root);
        EXPECT_EQ(parsed.invocation->command, c.command);
        EXPECT_EQ(parsed.invocation->arguments, c.arguments);
    }
}

TEST(ParseInvocation, Refusals) {
    const struct {
        Words argv;
        std::string error;
    } cases[] = {
        {{"--system-root"}, "--system-root needs a folder"},
        {{"--system-root", "/a", "list", "--system-root", "/b"}, "--system-root given twice"},
        {{"--system-root=/a", "--system-root=/b", "list"}, "--system-root given twice"},
        {{"--system-root", ""}, "--system-root needs a folder"},
        {{"--system-root=", "list"}, "--system-root needs a folder"},
        {{"list", "--system-root"}, "--system-root needs a folder"},
        {{"report", "f", "--system-root="}, "--system-root needs a folder"},
        {{"--jsn", "list"}, "unknown option --jsn"},
    };
    for (const auto& c : cases) {
        const ParseOutcome parsed = parseInvocation(c.argv);
        EXPECT_FALSE(parsed.invocation) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(ParseInvocation, NothingAskedIsNoCommand) {
    for (const Words& argv : {Words{}, Words{"--system-root", "/w"}}) {
        const ParseOutcome parsed = parseInvocation(argv);
        ASSERT_TRUE(parsed.invocation) << parsed.error;
        EXPECT_EQ(parsed.invocation->command, "");
        EXPECT_FALSE(parsed.invocation->help);
    }
}

TEST(UsageErrorText, IsOneLineAndAPointerToTheHelp) {
    EXPECT_EQ(usageErrorText("list takes no arguments"), "tessamir: list takes no arguments\nTry 'tessamir --help'.\n");
    EXPECT_EQ(usageErrorText("list takes no arguments", "list"),
              "tessamir: list takes no arguments\nTry 'tessamir help list'.\n");
    // What the user typed is made visible, as the rest of the output is.
    EXPECT_EQ(usageErrorText("unknown command \x1b]0;owned\a"), "tessamir: unknown command \\x1B]0;owned\\x07\nTry 'tessamir --help'.\n");
}

TEST(NearestWithinTwoEdits, TakesTheNearestAndNothingFarther) {
    const std::vector<std::string_view> names = {"list", "report", "explain", "prefer", "use", "default", "undo", "help"};
    const struct {
        std::string_view word, nearest;
    } cases[] = {
        {"lsit", "list"},      // neighbours swapped: one edit
        {"lis", "list"},       // one left out
        {"listt", "list"},     // one too many
        {"reprot", "report"},  // a swap
        {"prefre", "prefer"},
        {"expalin", "explain"},
        {"udno", "undo"},
        {"defalt", "default"},
        {"lst", "list"},
        {"xyz", ""},           // three edits from everything
        {"frobnicate", ""},
        {"u", ""},             // one letter is two edits from "use": no guess
        {"", ""},
        {"list", "list"},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestWithinTwoEdits(c.word, names), c.nearest) << c.word;
}

}  // namespace
}  // namespace tessamir::cli
