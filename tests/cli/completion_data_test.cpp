// What the bash and zsh completions are generated from: every command, its options and the
// kinds of its arguments.
#include <gtest/gtest.h>

#include "cli/CommandTable.h"
#include "cli/CompletionData.h"

namespace tessamir::cli {
namespace {

TEST(ArgumentKinds, AreTheWordsInCapitalsAfterTheCommand) {
    const struct {
        std::string_view usage;
        std::vector<std::string> kinds;
    } cases[] = {
        {"list [--json]", {}},
        {"report [FILE] [--json]", {"FILE"}},
        {"prefer BUNDLE_ID FILE [--yes]", {"BUNDLE_ID", "FILE"}},
        {"unregister PATH [--yes]", {"PATH"}},
        {"list --generators [--json]", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(argumentKinds(c.usage), c.kinds) << c.usage;
    // Every argument of a command is one the completions know how to offer.
    for (const CommandHelp& command : commandTable())
        for (const std::string& kind : argumentKinds(command.usage))
            EXPECT_TRUE(kind == "BUNDLE_ID" || kind == "FILE" || kind == "PATH") << command.usage;
}

TEST(CompletionData, NamesEveryCommandWithItsOptionsAndArguments) {
    const std::string bash = bashCompletionData(commandTable(), programOptions());
    EXPECT_NE(bash.find("_tessamir_commands='list report explain prefer use default ignore unregister undo history settings help'\n"),
              std::string::npos);
    EXPECT_NE(bash.find("_tessamir_program_options='--system-root --help --version'\n"), std::string::npos);
    EXPECT_NE(bash.find("    prefer) echo '--yes' ;;\n"), std::string::npos);
    EXPECT_NE(bash.find("    prefer) echo 'BUNDLE_ID FILE' ;;\n"), std::string::npos);
    EXPECT_NE(bash.find("    help) echo 'COMMAND' ;;\n"), std::string::npos);
    const std::string zsh = zshCompletionData(commandTable(), programOptions());
    EXPECT_NE(zsh.find("  prefer 'BUNDLE_ID FILE'\n"), std::string::npos);
    EXPECT_NE(zsh.find("  list '--json --generators'\n"), std::string::npos);
}

}  // namespace
}  // namespace tessamir::cli
