// The manual page's text: roff escaping, and an entry for every command and option.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CommandTable.h"
#include "cli/ManualPage.h"

namespace tessamir::cli {
namespace {

TEST(ManualPage, TextIsEscapedForRoff) {
    const struct {
        std::string_view text, roff;
    } cases[] = {
        {"--json", "\\-\\-json"},
        {"a\\x1B", "a\\ex1B"},
        {".starts a line\n'and another", "\\&.starts a line\n\\&'and another"},
        {"mid. line", "mid. line"},
        {"a \u2014 b\u2026 \u22121", "a \\(em b\\&... \\-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(roffText(c.text), c.roff) << c.text;
    EXPECT_EQ(roffUsage("prefer BUNDLE_ID FILE [--yes]"),
              "\\fBprefer\\fR \\fIBUNDLE_ID\\fR \\fIFILE\\fR [\\fB\\-\\-yes\\fR]");
}

TEST(ManualPage, EveryCommandAndOptionHasItsEntry) {
    const std::string commands = manualCommands(commandTable());
    for (const CommandHelp& command : commandTable()) {
        EXPECT_NE(commands.find(".TP\n" + roffUsage(command.usage) + "\n"), std::string::npos) << command.name;
        for (const OptionHelp& option : command.options)
            EXPECT_NE(commands.find(".TP 4\n" + roffUsage(option.flag) + "\n"), std::string::npos) << option.flag;
    }
    // Each sentence starts a source line, and no line is long.
    EXPECT_NE(commands.find("\nWithout FILE it reports the inventory alone.\n"), std::string::npos) << commands;
    std::istringstream lines(commands);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(".TP")) {
            EXPECT_LE(line.size(), 80u) << line;
        }
    }
    const std::string options = manualOptions(programOptions());
    EXPECT_NE(options.find(".TP 4\n\\fB\\-\\-system\\-root\\fR \\fIDIR\\fR\n"), std::string::npos);
    // The manual's own wording where the overview's is too short for a page.
    EXPECT_EQ(options.find("this text"), std::string::npos);
}

}  // namespace
}  // namespace tessamir::cli
