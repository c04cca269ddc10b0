// Tools that hang on a demo world: a repair whose election or Quick Look restart is stopped at
// its time limit, and tessamir killed outright while it waits for a hung tool. The hung tool is
// a copy of sleep inside the world, so it is found by its path, never by a global name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "cli/Commands.h"
#include "system/process/Child.h"
#include "system/HostServices.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/system/ProcessTestSupport.h"

namespace tessamir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kInkwell = "app.inkwell.Inkwell.QuickLook";
const std::string kNova = "com.panic.Nova.QuickLookPreviewExtension";

// The world the product works on (world) keeps its registry in a second demo world (registry),
// whose pluginkit the world's pluginkit calls: so a stand-in can hang after the registry's
// own tool has done its part.
class HungWorld : public ::testing::Test {
public:
    void SetUp() override {
        base = fs::canonical(dir.path()).string();
        world = base + "/world";
        registry = base + "/registry";
        for (const std::string& w : {world, registry}) {
            const auto built = testing::outcomeOf(TESSAMIR_SIM, {"build", TESSAMIR_DEMO_WORLD, w});
            ASSERT_EQ(built.status, 0) << built.err;
        }
        fs::copy_file("/bin/sleep", sleeper);
        hungPid = world + "/hung.pid";
        delegate("");
        initialListing = listing();
    }
    void TearDown() override {
        for (const pid_t pid : testing::processesUnder(world)) ::kill(pid, SIGKILL);
        for (const pid_t pid : testing::processesUnder(registry)) ::kill(pid, SIGKILL);
    }

    // The world's pluginkit: the registry's; then, when its first argument matches the case
    // pattern hangWhen, it hangs, its pid written first.
    void delegate(const std::string& hangWhen) {
        std::string body = "'" + registry + "/usr/bin/pluginkit' \"$@\"\nstatus=$?\n";
        if (!hangWhen.empty()) body += "case \"$1\" in " + hangWhen + ") " + hang() + ";; esac\n";
        testing::writeScript(world + "/usr/bin/pluginkit", body + "exit $status\n");
    }
    // A listing that hangs before printing anything.
    void hangListing() {
        testing::writeScript(world + "/usr/bin/pluginkit",
                             "case \"$1\" in -m) " + hang() + ";; esac\nexec '" + registry + "/usr/bin/pluginkit' \"$@\"\n");
    }
    void hangTool(const std::string& path) { testing::writeScript(path, hang() + "\n"); }
    std::string hang() const { return "echo $$ > '" + hungPid + "'; exec '" + sleeper + "' 600"; }

    std::string listing() const {
        return testing::outcomeOf(registry + "/usr/bin/pluginkit", {"-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"}).out;
    }

    // One command run here, with the product's services but commands limited to 400 ms.
    int command(const std::string& name, const std::vector<std::string>& words) {
        out.str("");
        err.str("");
        cli::Console console{out, err};
        Services services = hostServices(SystemRoot(world));
        services.repairTools = std::make_shared<RealRepairTools>(
            SystemRoot(world), RunLimits{.timeLimit = 400ms, .outputGrace = 50ms, .checkInterval = 5ms});
        return cli::runCommand(name, words, services, console);
    }

    testing::TempDir dir;
    std::string base, world, registry, hungPid, initialListing;
    std::string sleeper = dir.file("sleeper");
    std::ostringstream out, err;
};

TEST_F(HungWorld, AnElectionStoppedAfterItTookEffectCanBeUndone) {
    delegate("-e");
    EXPECT_EQ(command("ignore", {kInkwell, "--yes"}), cli::kFailure);
    EXPECT_EQ(err.str(), "Couldn't update " + kInkwell +
                             ": pluginkit did not finish within 400 ms and was stopped\n"
                             "Some elections had already changed; undoing the last repair restores the earlier states.\n");
    EXPECT_NE(listing(), initialListing);  // the election took effect before the tool hung
    EXPECT_TRUE(testing::noProcessUnderWithin(world, 5s));

    delegate("");
    EXPECT_EQ(command("undo", {}), cli::kSuccess) << err.str();
    EXPECT_EQ(listing(), initialListing);
}

TEST_F(HungWorld, AKillallStoppedAtItsLimitIsToldAndTheChangeStands) {
    hangTool(world + "/usr/bin/killall");
    EXPECT_EQ(command("ignore", {kNova, "--yes"}), cli::kSuccess);
    EXPECT_TRUE(out.str().ends_with(kNova + " ignored. Run \"tessamir undo\" to undo it.\n")) << out.str();
    const std::string restart =
        "Quick Look may not have been restarted (killall did not finish within 400 ms and was stopped), so previews "
        "may not show the change yet.\n";
    EXPECT_EQ(err.str(), restart);
    EXPECT_TRUE(testing::noProcessUnderWithin(world, 5s));

    EXPECT_EQ(command("undo", {}), cli::kSuccess);
    EXPECT_EQ(err.str(), restart);
    EXPECT_EQ(listing(), initialListing);
}

// kill -9 of the command line or the application while it waits for a hung tool: the tool
// dies with it.
TEST_F(HungWorld, TessamirKilledOutrightLeavesNoHungToolBehind) {
    const std::string notes = world + "/Users/demo/Documents/notes.md";
    struct Case {
        const char* name;
        const char* program;
        std::function<void(HungWorld&)> arrange;
        std::vector<std::string> args;  // after --system-root
    };
    std::vector<Case> cases{
        {"Listing", TESSAMIR_CLI, [](HungWorld& t) { t.hangListing(); }, {"list"}},
        {"Election", TESSAMIR_CLI, [](HungWorld& t) { t.delegate("-e"); }, {"ignore", kNova, "--yes"}},
        {"ProcessList", TESSAMIR_CLI, [](HungWorld& t) { t.hangTool(t.world + "/bin/ps"); }, {"report", notes}},
    };
#ifdef TESSAMIR_APP
    // The application's first diagnosis, of the file it was started with.
    cases.push_back({"ApplicationListing", TESSAMIR_APP, [](HungWorld& t) { t.hangListing(); }, {notes}});
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(hungPid);
        c.arrange(*this);
        std::vector<std::string> args{"--system-root", world};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto program = Child::spawn(c.program, args);
        ASSERT_TRUE(program);
        const pid_t hung = testing::awaitPidFile(hungPid);
        ASSERT_GT(hung, 0);
        ASSERT_TRUE(program->signal(SIGKILL));
        EXPECT_EQ(program->wait(), 128 + SIGKILL);
        EXPECT_TRUE(testing::goneWithin(hung, 5s));
        EXPECT_TRUE(testing::noProcessUnderWithin(world, 5s));
        delegate("");
    }
}

}  // namespace
}  // namespace tessamir
