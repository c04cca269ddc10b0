// Changes made at once by separate programs on one demo world, whose stand-in pluginkit
// waits at a gate the test opens: the second change waits for the whole of the first, a
// change that waits too long names the holder and changes nothing, and a holder that died
// blocks no one.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <streambuf>
#include <thread>
#include <utility>

#include "cli/Commands.h"
#include "platform/UserDefaultsFile.h"
#include "system/HostServices.h"
#include "system/repair/RepairSnapshot.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/GatedTools.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

using namespace std::chrono_literals;
using namespace testing::demo;

template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Whether the child has not ended yet; it is left to be reaped.
bool running(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(built.ok()) << built.buildResult().err;
        tools.slow("pluginkit", "0", true);
    }
    void TearDown() override {
        tools.openAll();  // nothing is left waiting at a gate
        for (const pid_t pid : started)
            if (running(pid)) testing::waitForProgram(pid, 30s);
    }

    std::vector<std::string> argv(std::vector<std::string> words) const {
        words.insert(words.begin(), {TESSAMIR_CLI, "--system-root", world});
        return words;
    }
    pid_t start(std::vector<std::string> words) {
        const pid_t pid = testing::startProgram(argv(std::move(words)));
        started.push_back(pid);
        return pid;
    }
    // A Prefer of Highland over its four peers (five elections), held at the first gate.
    pid_t preferHeldAtTheFirstElection() {
        const pid_t pid = start({"prefer", kHighland, notes, "--yes"});
        EXPECT_TRUE(within(20s, [&] { return tools.electionsStarted() == 1; }));
        return pid;
    }
    // A second change that elects Nova, started while a Prefer holds the lock at its first
    // election: it runs only after the whole of the Prefer, and its undo records the state
    // the Prefer left (Nova ignored), not the one it saw beside it.
    void secondWaitsForTheWholeOfTheFirst(std::vector<std::string> words, ChangeKind kind) {
        const pid_t first = preferHeldAtTheFirstElection();
        const pid_t second = start(std::move(words));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(running(second)) << "it waits for its turn";
        EXPECT_EQ(tools.electionsStarted(), 1);

        // The first change's elections, ending with its "use", then the second's.
        const int ofTheFirst = tools.openThrough(kHighland, 20s);
        ASSERT_GT(ofTheFirst, 1);
        ASSERT_TRUE(within(20s, [&] { return tools.electionsStarted() == ofTheFirst + 1; }));
        EXPECT_EQ(tools.electionsLogged().back(), kNova) << "the second change's election comes after all of the first's";
        tools.open(ofTheFirst + 1);
        EXPECT_EQ(exitCode(first), 0);
        EXPECT_EQ(exitCode(second), 0);

        UserDefaultsFile defaults(defaultsFile());
        const std::optional<QLRepairSnapshot> stored = loadLastSnapshot(defaults);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->states, (std::map<std::string, QLRegistrationState>{{kNova, QLRegistrationState::ignored}}));
        EXPECT_EQ(stored->label.kind, kind);
    }
    static int exitCode(pid_t pid) {
        const int status = testing::waitForProgram(pid, 30s);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string defaultsFile() const { return world + "/Library/Preferences/com.halverin.Tessamir.plist"; }

    testing::BuiltWorld built{testing::kDemoWorld};
    std::string world = built.root();
    std::string notes = world + "/Users/demo/Documents/notes.md";
    testing::GatedTools tools{world};
    std::vector<pid_t> started;
};

TEST_F(TwoPrograms, TheSecondChangeWaitsForTheWholeOfTheFirstAndRecordsWhatItLeft) {
    secondWaitsForTheWholeOfTheFirst({"use", kNova, "--yes"}, ChangeKind::use);
}

// A policy's apply waits its turn too, and plans on what the change before it left.
TEST_F(TwoPrograms, APolicyApplyWaitsForTheChangeHoldingTheLockAndPlansOnWhatItLeft) {
    const std::string policy = built.folder().path() + "/fleet.json";
    std::ofstream(policy) << R"({"tessamirPolicy": 1, "elections": {")" + kNova + R"(": "use"}})";
    secondWaitsForTheWholeOfTheFirst({"policy", "apply", policy, "--yes"}, ChangeKind::policy);
}

// A change or undo run beside the held Prefer, waiting only a moment.
TEST_F(TwoPrograms, AChangeThatWaitsPastItsLimitNamesTheHolderAndChangesNothing) {
    const pid_t first = preferHeldAtTheFirstElection();
    const std::string taken = "Another change is being applied (by tessamir prefer). Try again when it has finished.\n";
    const struct {
        std::string command;
        std::vector<std::string> words;
        std::string said;
    } cases[] = {
        {"use", {kNova, "--yes"}, "Couldn't update " + kNova + ": " + taken},
        {"undo", {}, "Couldn't undo repair: " + taken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Services services = hostServices(SystemRoot(world));
        services.changes = std::make_shared<ChangeRunner>(ChangeTurn{"the test", 200ms});
        std::ostringstream out, err;
        cli::Console console{out, err};
        EXPECT_EQ(cli::runCommand(c.command, c.words, services, console), cli::kFailure);
        EXPECT_EQ(err.str(), c.said);
        EXPECT_EQ(tools.electionsStarted(), 1);
    }
    tools.openAll();
    EXPECT_EQ(exitCode(first), 0);
}

TEST_F(TwoPrograms, AHolderThatDiedBlocksNoOne) {
    const pid_t first = preferHeldAtTheFirstElection();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    testing::waitForProgram(first, 10s);
    tools.openAll();
    const testing::Outcome next = testing::outcomeOf(TESSAMIR_CLI, {"--system-root", world, "use", kNova, "--yes"});
    EXPECT_EQ(next.status, 0) << next.err;
}

// A link planted where the lock belongs is never followed: the change is refused.
TEST_F(TwoPrograms, ALinkAtTheLockPathRefusesTheChange) {
    tools.openAll();
    const std::string target = world + "/elsewhere";
    std::filesystem::create_directories(world + "/Library/Preferences");
    std::filesystem::create_symlink(target, defaultsFile() + ".change-lock");
    const testing::Outcome refused = testing::outcomeOf(TESSAMIR_CLI, {"--system-root", world, "use", kNova, "--yes"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("change lock"), std::string::npos) << refused.err;
    EXPECT_EQ(tools.electionsStarted(), 0);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// An answer that comes only after another program has changed the Mac, as a user may take
// their time at "Confirm? [y/N]".
class AnswerAfter final : public std::streambuf {
public:
    AnswerAfter(std::string answer, std::function<void()> meanwhile)
        : answer_(std::move(answer)), meanwhile_(std::move(meanwhile)) {}

private:
    int_type underflow() override {
        if (meanwhile_) {
            std::exchange(meanwhile_, nullptr)();
            setg(answer_.data(), answer_.data(), answer_.data() + answer_.size());
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }
    std::string answer_;
    std::function<void()> meanwhile_;
};

// The change recorded is the one made from the listing read after consent, not the one
// shown in the question: what another program changed meanwhile is what the undo restores.
TEST(WhileThePromptWaits, AnotherProgramsChangeIsWhatTheUndoRestores) {
    const std::string fountain =
        "/Users/demo/Library/Developer/Xcode/DerivedData/FountainKit-bqxhzkmfpdtgnoaeylcvwrsuija/Build/Products/Debug/"
        "FountainKit.app/Contents/PlugIns/FountainKitPreview.appex";
    const std::string fountainID = "dev.fountainkit.FountainKit.Preview";
    const struct {
        const char* name;
        std::string command;
        std::vector<std::string> words;      // notes.md's path is appended where "FILE" stands
        std::vector<std::string> meanwhile;  // what another program runs while the prompt waits
        int status;
        std::string id;                          // whose recorded state is checked
        std::optional<QLRegistrationState> recorded;  // in the newest entry; none: this change stored none
        char markAfterUndo;
    } cases[] = {
        {"prefer after another made Nova used", "prefer", {kHighland, "FILE"}, {"use", kNova, "--yes"}, 0, kNova,
         QLRegistrationState::enabled, '+'},
        {"ignore after another took Highland's election away", "ignore", {kHighland}, {"default", kHighland, "--yes"},
         0, kHighland, QLRegistrationState::unmarked, '?'},
        {"unregister of a copy another removed meanwhile", "unregister", {fountain}, {"unregister", fountain, "--yes"},
         1, fountainID, std::nullopt, '?'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::BuiltWorld built{testing::kDemoWorld};
        ASSERT_TRUE(built.ok()) << built.buildResult().err;
        const std::string world = built.root();
        std::vector<std::string> words = c.words;
        for (std::string& word : words)
            if (word == "FILE") word = world + "/Users/demo/Documents/notes.md";

        std::vector<std::string> other{"--system-root", world};
        other.insert(other.end(), c.meanwhile.begin(), c.meanwhile.end());
        AnswerAfter typed("y\n", [&] {
            const testing::Outcome ran = testing::outcomeOf(TESSAMIR_CLI, other);
            EXPECT_EQ(ran.status, 0) << ran.err;
        });
        std::istream in(&typed);
        std::ostringstream out, err;
        cli::Console console{out, err, &in, true};
        Services services = hostServices(SystemRoot(world));
        EXPECT_EQ(cli::runCommand(c.command, words, services, console), c.status) << err.str();
        EXPECT_NE(out.str().find("Confirm? [y/N] "), std::string::npos) << out.str();

        UserDefaultsFile defaults(world + "/Library/Preferences/com.halverin.Tessamir.plist");
        const std::optional<QLRepairSnapshot> newest = loadLastSnapshot(defaults);
        ASSERT_TRUE(newest);
        if (c.recorded) {
            ASSERT_TRUE(newest->states.contains(c.id));
            EXPECT_EQ(newest->states.at(c.id), *c.recorded);
        } else {
            EXPECT_NE(err.str().find("no registered Quick Look preview extension is at " + fountain), std::string::npos) << err.str();
            EXPECT_EQ(newest->registrations, std::vector<std::string>{fountain}) << "the other program's removal";
        }

        const testing::Outcome undone = testing::outcomeOf(TESSAMIR_CLI, {"--system-root", world, "undo"});
        EXPECT_EQ(undone.status, 0) << undone.err;
        const testing::Outcome listed = testing::outcomeOf(TESSAMIR_CLI, {"--system-root", world, "list"});
        EXPECT_NE(listed.out.find(std::string(1, c.markAfterUndo) + " " + c.id), std::string::npos) << listed.out;
    }
}

}  // namespace
}  // namespace tessamir
