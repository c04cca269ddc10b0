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
            EXPECT_TRUE(kind == "BUNDLE_ID" || kind == "FILE" || kind == "PATH" || kind == "COMMAND" ||
                        kind == "ACTION")
                << command.usage;
}

// The completions leave out names holding an invisible character; both shells get the one set.
TEST(CompletionData, ListsTheInvisibleCharactersAsTheirBytes) {
    const std::string bash = bashCompletionData(commandTable(), programOptions());
    const std::string zsh = zshCompletionData(commandTable(), programOptions());
    const std::size_t start = bash.find("_tessamir_invisible=(");
    ASSERT_NE(start, std::string::npos);
    const std::string list = bash.substr(start + 21, bash.find(")\n", start) - start - 21);
    EXPECT_NE(zsh.find("local -a tessamir_invisible=(" + list + ")\n"), std::string::npos);
    for (const std::string_view escape : {"$'\\x1b'", "$'\\x7f'", "$'\\xc2\\x85'", "$'\\xe2\\x80\\xa8'",
                                          "$'\\xe2\\x80\\xae'", "$'\\xe2\\x80\\x8b'", "$'\\xef\\xbb\\xbf'"})
        EXPECT_NE(list.find(escape), std::string::npos) << escape;
    for (const std::string_view visible : {"$'\\x20'", "$'\\x41'", "$'\\xc2\\xa0'", "$'\\xe2\\x80\\x94'"})
        EXPECT_EQ(list.find(visible), std::string::npos) << visible;
}

TEST(CompletionData, NamesEveryCommandWithItsOptionsAndArguments) {
    const std::string bash = bashCompletionData(commandTable(), programOptions());
    EXPECT_NE(bash.find("_tessamir_commands='list report explain prefer use default ignore unregister undo history policy settings help'\n"),
              std::string::npos);
    EXPECT_NE(bash.find("_tessamir_program_options='--system-root --color -h --help --version'\n"), std::string::npos);
    EXPECT_NE(bash.find("_tessamir_after_command_options='--system-root --color -h --help'\n"), std::string::npos);
    EXPECT_NE(bash.find("    policy) echo 'check apply export profile agent' ;;\n"), std::string::npos);
    EXPECT_NE(bash.find("    prefer) echo '--yes --force-without-undo' ;;\n"), std::string::npos);
    EXPECT_NE(bash.find("    prefer) echo 'BUNDLE_ID FILE' ;;\n"), std::string::npos);
    EXPECT_NE(bash.find("    help) echo 'COMMAND' ;;\n"), std::string::npos);
    const std::string zsh = zshCompletionData(commandTable(), programOptions());
    EXPECT_NE(zsh.find("  prefer 'BUNDLE_ID FILE'\n"), std::string::npos);
    EXPECT_NE(zsh.find("  'report:diagnose which extension previews FILE, and why'\n"), std::string::npos);
    EXPECT_NE(zsh.find("  'default:remove the extension'\\''s election'\n"), std::string::npos);
    EXPECT_NE(zsh.find("  'settings:open the system'\\''s extension settings'\n"), std::string::npos);
    EXPECT_NE(zsh.find("  prefer '--yes:make the change without asking\n--force-without-undo:make the change even when "
                       "its undo cannot be saved first (without it the change is refused then, and nothing changes)'\n"),
              std::string::npos)
        << zsh;
    EXPECT_NE(zsh.find("  policy 'check:print how this Mac differs from the policy; exit 3 when it does\napply:"),
              std::string::npos);
    EXPECT_NE(zsh.find("local -a tessamir_colour_words=(auto always never)\n"), std::string::npos);
}

}  // namespace
}  // namespace tessamir::cli
