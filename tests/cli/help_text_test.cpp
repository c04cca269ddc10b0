#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"

namespace tessamir::cli {
namespace {

using Words = std::vector<std::string>;

// What --help prints; a usage too long for the command column stands on its own line.
constexpr std::string_view kOverview =
    "usage: tessamir [--system-root DIR] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  list [--generators] [--json]    the registered Quick Look preview extensions\n"
    "  report [FILE] [--json] [--no-probe]\n"
    "                                  diagnose which extension previews FILE, and why\n"
    "  explain FILE [--json] [--no-probe]\n"
    "                                  why each extension claims FILE, most specific first\n"
    "  prefer BUNDLE_ID FILE [--yes]   elect BUNDLE_ID for FILE and ignore the other claimants\n"
    "  use BUNDLE_ID                   elect the extension\n"
    "  default BUNDLE_ID               remove the extension's election\n"
    "  ignore BUNDLE_ID [--yes]        ignore the extension for every type it previews\n"
    "  unregister PATH [--yes]         remove the registration of a stale copy\n"
    "  undo [--list]                   undo the last repair, also one made by an earlier run\n"
    "  history [--json]                the changes that undo can take back, newest first\n"
    "  policy ACTION [FILE] [--managed] [--json]\n"
    "                                  check or export a policy, make a profile or agent\n"
    "  settings                        open the system's extension settings\n"
    "  help [COMMAND]                  the usage of every command, or of COMMAND\n"
    "\n"
    "Options:\n"
    "  --system-root DIR   the Mac to read, before or after the command\n"
    "                      (default $TESSAMIR_SYSTEM_ROOT, else /)\n"
    "  --color WHEN        colour the state marks and stale paths: always, never, or\n"
    "                      auto (the default): on a terminal, unless NO_COLOR is set\n"
    "                      or TERM=dumb\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n"
    "\n"
    "Changes that ignore extensions or remove a registration are confirmed at a terminal;\n"
    "elsewhere they need --yes. A change whose undo cannot be saved first is refused\n"
    "unless it is given --force-without-undo.\n"
    "Exit status: 0 done or nothing to change, 1 the change failed or was declined (or\n"
    "another failure), 2 a usage error.\n";

TEST(HelpText, TheOverviewIsWrittenFromTheTable) { EXPECT_EQ(overviewText(), kOverview); }

TEST(HelpText, EachCommandHasItsUsageParagraphAndOptions) {
    for (const CommandHelp& command : commandTable()) {
        SCOPED_TRACE(std::string(command.name));
        const std::optional<std::string> help = helpText(command.name);
        ASSERT_TRUE(help);
        EXPECT_TRUE(help->starts_with("usage: tessamir [--system-root DIR] " + std::string(command.usage) + "\n\n"));
        EXPECT_TRUE(command.usage.starts_with(std::string(command.name)));
        EXPECT_FALSE(command.description.empty());
        for (const OptionHelp& option : command.options) {
            EXPECT_NE(help->find("\n  " + std::string(option.flag) + "   "), std::string::npos);
            // An option of the command is one its usage line offers; for width, the one every
            // change takes is named by the overview instead, the managed policy's override by
            // the policy's description, and an ACTION's own options name their action first.
            const bool actionOption = std::any_of(command.subcommands.begin(), command.subcommands.end(),
                                                  [&option](const SubcommandHelp& action) {
                                                      return option.text.starts_with(std::string(action.name) + ": ");
                                                  });
            if (option.flag != "--force-without-undo" && option.flag != "--override-managed" && !actionOption) {
                EXPECT_NE(command.usage.find(option.flag), std::string_view::npos);
            }
        }
        std::istringstream lines(*help);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_FALSE(helpText("nope"));
    EXPECT_EQ(helpText(""), overviewText());
    EXPECT_EQ(helpText("help"), commandHelpText(*findCommand("help")));
}

TEST(HelpText, PolicyListsItsOptionsEachWithItsAction) {
    const std::string help = *helpText("policy");
    const std::size_t options = help.find("\nOptions:\n");
    ASSERT_NE(options, std::string::npos) << help;
    for (const std::string_view flag : {"--json", "--managed", "--dry-run", "--yes", "--identifier ID", "--organization NAME"})
        EXPECT_NE(help.find("\n  " + std::string(flag) + " ", options), std::string::npos) << flag << "\n" << help;
    EXPECT_TRUE(std::regex_search(help, std::regex("\n  --dry-run +apply: print what it would change, and change nothing\n")))
        << help;
    for (const std::string_view command : {"use", "default", "ignore"})
        EXPECT_TRUE(std::regex_search(*helpText(command),
                                      std::regex("\n  --override-managed +change the election even where the policy managed")))
            << command;
}

TEST(HelpText, OptionTextsLongerThanALineContinueUnderTheirColumn) {
    const std::string help = *helpText("list");
    EXPECT_NE(help.find("\n  --json         print one JSON array of objects with the members bundleID,\n"
                        "                 state (enabled,"),
              std::string::npos)
        << help;
}

TEST(WrapText, BreaksBetweenWordsAndKeepsLineFeeds) {
    EXPECT_EQ(wrapText("aa bb cc dd", 5, ""), "aa bb\ncc dd\n");
    EXPECT_EQ(wrapText("aa bb", 4, "> "), "> aa\n> bb\n");
    EXPECT_EQ(wrapText("averylongword b", 4, ""), "averylongword\nb\n");
    EXPECT_EQ(wrapText("one\ntwo", 80, "  "), "  one\n  two\n");
    EXPECT_EQ(wrapText("", 80, "  "), "");
}

TEST(ParseInvocation, HelpForOneCommand) {
    const struct {
        Words argv;
        std::string command;
        Words arguments;
    } cases[] = {
        {{"help", "prefer"}, "prefer", {}},
        {{"prefer", "--help"}, "prefer", {}},
        {{"prefer", "x", "f", "-h", "--yes"}, "prefer", {"x", "f", "--yes"}},
        {{"--system-root", "/w", "help", "list"}, "list", {}},
        {{"help"}, "", {}},
        {{"--help"}, "", {}},
        {{"help", "nope"}, "nope", {}},  // refused when the help is looked up
    };
    for (const auto& c : cases) {
        const ParseOutcome parsed = parseInvocation(c.argv);
        ASSERT_TRUE(parsed.invocation) << parsed.error;
        EXPECT_TRUE(parsed.invocation->help);
        EXPECT_EQ(parsed.invocation->command, c.command);
        EXPECT_EQ(parsed.invocation->arguments, c.arguments);
    }
    // After a lone "--" the word is the command's own: a bundle identifier may be "--help".
    const ParseOutcome own = parseInvocation({"use", "--", "--help"});
    ASSERT_TRUE(own.invocation);
    EXPECT_FALSE(own.invocation->help);
    EXPECT_EQ(own.invocation->arguments, (Words{"--", "--help"}));

    const ParseOutcome two = parseInvocation({"help", "list", "report"});
    EXPECT_FALSE(two.invocation);
    EXPECT_EQ(two.error, "help takes one command");
}

TEST(RunTessamir, PrintsACommandsHelpAndRefusesAnUnknownOne) {
    std::ostringstream out, err;
    Console console{out, err};
    EXPECT_EQ(runTessamir({"report", "--help"}, console), kSuccess);
    EXPECT_EQ(out.str(), commandHelpText(*findCommand("report")));
    EXPECT_EQ(err.str(), "");

    out.str("");
    EXPECT_EQ(runTessamir({"help", "frobnicate"}, console), kUsage);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "tessamir: unknown command frobnicate\nTry 'tessamir --help'.\n");
}

}  // namespace
}  // namespace tessamir::cli
