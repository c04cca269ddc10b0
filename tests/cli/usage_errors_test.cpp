// Usage errors as the user meets them: what is wrong, the near miss, and the command's help.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Commands.h"
#include "cli/HelpText.h"

namespace tessamir::cli {
namespace {

struct Ran {
    int status;
    std::string out, err;
};

Ran ran(const std::vector<std::string>& argv) {
    std::ostringstream out, err;
    Console console{out, err};
    const int status = runTessamir(argv, console);
    return {status, out.str(), err.str()};
}

TEST(UsageErrors, SayWhatIsWrongTheNearMissAndTheCommandsHelp) {
    const struct {
        std::vector<std::string> argv;
        std::string err;
    } cases[] = {
        {{"lsit"}, "tessamir: unknown command lsit\nDid you mean 'list'?\nTry 'tessamir --help'.\n"},
        {{"hlep"}, "tessamir: unknown command hlep\nDid you mean 'help'?\nTry 'tessamir --help'.\n"},
        {{"frobnicate"}, "tessamir: unknown command frobnicate\nTry 'tessamir --help'.\n"},
        {{"help", "reprot"}, "tessamir: unknown command reprot\nDid you mean 'report'?\nTry 'tessamir --help'.\n"},
        {{"--verison"}, "tessamir: unknown option --verison\nDid you mean '--version'?\nTry 'tessamir --help'.\n"},
        {{"--bogus", "list"}, "tessamir: unknown option --bogus\nTry 'tessamir --help'.\n"},
        {{"list", "--jsno"}, "tessamir: list: unknown option --jsno\nDid you mean '--json'?\nTry 'tessamir help list'.\n"},
        {{"list", "--generator"},
         "tessamir: list: unknown option --generator\nDid you mean '--generators'?\nTry 'tessamir help list'.\n"},
        {{"list", "extra"}, "tessamir: list takes no arguments\nTry 'tessamir help list'.\n"},
        {{"report", "a", "b"}, "tessamir: report takes at most one file\nTry 'tessamir help report'.\n"},
        {{"report", "--no-prob", "f"},
         "tessamir: report: unknown option --no-prob\nDid you mean '--no-probe'?\nTry 'tessamir help report'.\n"},
        {{"explain"}, "tessamir: explain takes one file\nTry 'tessamir help explain'.\n"},
        {{"explain", ""}, "tessamir: explain: the file name is empty\nTry 'tessamir help explain'.\n"},
        {{"prefer", "com.x"}, "tessamir: prefer needs BUNDLE_ID and FILE\nTry 'tessamir help prefer'.\n"},
        {{"prefer", "--ys", "a", "b"},
         "tessamir: prefer: unknown option --ys\nDid you mean '--yes'?\nTry 'tessamir help prefer'.\n"},
        // A single dash starts an option too; "--" ends them.
        {{"prefer", "-x.md"}, "tessamir: prefer: unknown option -x.md\nTry 'tessamir help prefer'.\n"},
        {{"use"}, "tessamir: use needs one BUNDLE_ID\nTry 'tessamir help use'.\n"},
        {{"ignore", "a", "b"}, "tessamir: ignore needs one BUNDLE_ID\nTry 'tessamir help ignore'.\n"},
        {{"unregister", ""}, "tessamir: unregister: the path is empty\nTry 'tessamir help unregister'.\n"},
        {{"undo", "now"}, "tessamir: undo takes no arguments\nTry 'tessamir help undo'.\n"},
        {{"undo", "--yse"}, "tessamir: undo: unknown option --yse\nTry 'tessamir help undo'.\n"},
        {{"settings", "x"}, "tessamir: settings takes no arguments\nTry 'tessamir help settings'.\n"},
        {{"help", "a", "b"}, "tessamir: help takes one command\nTry 'tessamir --help'.\n"},
        // policy's ACTION has near misses of its own, and policy's errors point at its help.
        {{"policy", "chek"}, "tessamir: unknown policy subcommand chek\nDid you mean 'check'?\nTry 'tessamir help policy'.\n"},
        {{"policy", "aplpy", "p.json"},
         "tessamir: unknown policy subcommand aplpy\nDid you mean 'apply'?\nTry 'tessamir help policy'.\n"},
        {{"policy", "frob"}, "tessamir: unknown policy subcommand frob\nTry 'tessamir help policy'.\n"},
        {{"policy", "check", "--dry-rn"},
         "tessamir: policy: unknown option --dry-rn\nDid you mean '--dry-run'?\nTry 'tessamir help policy'.\n"},
        {{"policy"},
         "tessamir: policy needs a subcommand: check, apply, export, profile or agent\nTry 'tessamir help policy'.\n"},
        {{"policy", "check", "p.json", "--identifier", "x"},
         "tessamir: policy check: --identifier and --organization belong to policy profile\nTry 'tessamir help policy'.\n"},
        {{"use", "--override-manged", "com.x"},
         "tessamir: use: unknown option --override-manged\nDid you mean '--override-managed'?\nTry 'tessamir help use'.\n"},
        // --color is the program's, before or after the command.
        {{"--color=nevr", "list"},
         "tessamir: --color takes auto, always or never, not nevr\nDid you mean 'never'?\nTry 'tessamir --help'.\n"},
        {{"list", "--color"}, "tessamir: --color needs auto, always or never\nTry 'tessamir --help'.\n"},
        {{"list", "--colr=always"}, "tessamir: list: unknown option --colr=always\nTry 'tessamir help list'.\n"},
        {{"list", "--colr"}, "tessamir: list: unknown option --colr\nDid you mean '--color'?\nTry 'tessamir help list'.\n"},
        // What was typed reaches the terminal made visible.
        {{"\x1b]0;owned\a"}, "tessamir: unknown command \\x1B]0;owned\\x07\nTry 'tessamir --help'.\n"},
        {{"list", "--\x1b[2J"}, "tessamir: list: unknown option --\\x1B[2J\nTry 'tessamir help list'.\n"},
    };
    for (const auto& c : cases) {
        const Ran r = ran(c.argv);
        EXPECT_EQ(r.status, kUsage) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(UsageErrors, NothingAskedShowsTheOverviewOnStandardError) {
    for (const std::vector<std::string>& argv : {std::vector<std::string>{}, {"--system-root", "/nonexistent"}}) {
        const Ran r = ran(argv);
        EXPECT_EQ(r.status, kUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, overviewText());
    }
}

TEST(UsageErrors, HelpIsFoundWhereAUserLooks) {
    const std::string overview = overviewText();
    EXPECT_NE(overview.find("\n  help [COMMAND]   "), std::string::npos) << overview;
    EXPECT_NE(overview.find("\n  -h, --help   "), std::string::npos) << overview;
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"-h"}, {"--help"}, {"help"}}) {
        const Ran r = ran(argv);
        EXPECT_EQ(r.status, kSuccess);
        EXPECT_EQ(r.out, overview);
        EXPECT_EQ(r.err, "");
    }
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"prefer", "-h"}, {"prefer", "--help"}, {"help", "prefer"}, {"-h", "prefer"}}) {
        const Ran r = ran(argv);
        EXPECT_EQ(r.status, kSuccess);
        EXPECT_EQ(r.out, *helpText("prefer"));
    }
}

}  // namespace
}  // namespace tessamir::cli
