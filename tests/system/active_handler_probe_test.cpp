#include "system/host/ActiveHandlerProbe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <thread>

#include "tests/system/ProcessTestSupport.h"

namespace tessamir {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::writeScript;

QLExtensionRecord record(std::string id, std::optional<std::string> path) {
    return {std::move(id), QLRegistrationState::enabled, "1", std::move(path)};
}

// One "ps auxww" line: ten columns, then the command.
std::string ps(const std::string& command) { return "demo  4242  0.0  0.1  408  1024 ??  S  10:00AM  0:00.01 " + command + "\n"; }

TEST(ParseExtensionProcessPaths, Lines) {
    const std::string a = "/Applications/A.app/Contents/PlugIns/A.appex/Contents/MacOS/A";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        {"Empty", "", {}},
        {"ExecutableWithArgumentsAndTrailingBlanks", ps(a + " -x 1  \t"), {a + " -x 1"}},
        {"BlanksInTheBundlePath", ps("/Applications/Beta Viewer.app/Contents/PlugIns/B.appex/Contents/MacOS/B"),
         {"/Applications/Beta Viewer.app/Contents/PlugIns/B.appex/Contents/MacOS/B"}},
        {"LinuxTerminalColumnWithASlash", "me 10 0.0 0.1 1 2 pts/0 S+ 16:22 0:00 " + a + "\n", {a}},
        {"AppexWithoutSlash", ps("x.appex running"), {}},
        {"SlashWithoutAppex", ps("/usr/bin/qlmanage -p /tmp/a.md"), {}},
        {"AppexIsCaseSensitive", ps("/A.app/Contents/PlugIns/A.APPEX/Contents/MacOS/A"), {}},
        {"NotInContentsMacOS", ps("/A.app/Contents/PlugIns/A.appex/A"), {}},
        {"NoExecutableName", ps("/A.appex/Contents/MacOS/") + ps("/B.appex/Contents/MacOS/ -x"), {}},
        {"NoBundleName", ps("/.appex/Contents/MacOS/X"), {}},
        {"SameCommandTwiceOnce",
         ps("/X.appex/Contents/MacOS/X") + ps("/X.appex/Contents/MacOS/X") + ps("/Y.appex/Contents/MacOS/Y"),
         {"/X.appex/Contents/MacOS/X", "/Y.appex/Contents/MacOS/Y"}},
        // The product's own command lines, when the file it diagnoses lies in an extension.
        {"ExtensionPathOnlyInAnArgument", ps("helper --root=/opt/X.appex/Contents/MacOS/run"), {}},
        {"PreviewToolOfAFileInABundle", ps("/w/usr/bin/qlmanage -p " + a) + ps("/w/usr/bin/qlmanage -p /tmp/Y.appex/Contents/Info.plist"), {}},
        {"CommandLineWithAnAbsoluteFile", ps("/usr/local/bin/tessamir report " + a), {}},
        {"CommandLineStartedByName", ps("tessamir explain Y.appex/Contents/MacOS/Y"), {}},
        {"TooFewColumns", "a 1 /B.appex/Contents/MacOS/B\n", {}},
        {"EmptyLinesAndNoTrailingLineFeed", "\n\nme 1 0 0 1 2 ?? S 1:00 0:00 /B.appex/Contents/MacOS/B", {"/B.appex/Contents/MacOS/B"}},
        {"UnicodeBlanksTrimmed", ps("/C.appex/Contents/MacOS/C\u00a0\u3000"), {"/C.appex/Contents/MacOS/C"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseExtensionProcessPaths(c.text), c.paths) << c.name;
}

TEST(MatchRecordsToPaths, ExecutableInsideTheRecordsBundleUnderTheRoot) {
    const std::vector<std::string> running = {
        "/w/Applications/A.app/Contents/PlugIns/A.appex/Contents/MacOS/A",
        "/w/Applications/B.app/Contents/PlugIns/B.appex/Contents/MacOS/B --flag",
        // Another world's copies of C and D, and a bundle whose name extends E's.
        "/other/w/Applications/C.app/Contents/PlugIns/C.appex/Contents/MacOS/C",
        "/w2/Applications/D.app/Contents/PlugIns/D.appex/Contents/MacOS/D",
        "/w/Applications/E.app/Contents/PlugIns/E.appex2/Contents/MacOS/E",
        // A path of the root that only names F's bundle in an argument.
        "/w/usr/libexec/helper /w/Applications/F.app/Contents/PlugIns/F.appex/Contents/MacOS/F",
    };
    const std::vector<QLExtensionRecord> records = {
        record("com.example.none", std::nullopt),
        record("com.example.empty", ""),
        record("com.example.b", "/Applications/B.app/Contents/PlugIns/B.appex"),
        record("com.example.c", "/Applications/C.app/Contents/PlugIns/C.appex"),
        record("com.example.d", "/Applications/D.app/Contents/PlugIns/D.appex"),
        record("com.example.e", "/Applications/E.app/Contents/PlugIns/E.appex"),
        record("com.example.f", "/Applications/F.app/Contents/PlugIns/F.appex"),
        record("com.example.a", "/Applications/A.app/Contents/PlugIns/A.appex"),
        record("com.example.a", "/Applications/A.app"),
        record("com.example.exact", "/Applications/A.app/Contents/PlugIns/A.appex/Contents/MacOS/A"),
        record("com.example.case", "/applications/A.app"),
    };
    EXPECT_EQ(matchRecordsToPaths(running, records, SystemRoot("/w")),
              (std::vector<std::string>{"com.example.b", "com.example.a", "com.example.a"}));
    EXPECT_TRUE(matchRecordsToPaths({}, records, SystemRoot("/w")).empty());
    EXPECT_TRUE(matchRecordsToPaths(running, {}, SystemRoot("/w")).empty());
}

TEST(MatchRecordsToPaths, HostRootMatchesTheListedPathsThemselves) {
    const std::vector<std::string> running = {"/Applications/A.app/Contents/PlugIns/A.appex/Contents/MacOS/A",
                                              "/w/Applications/B.app/Contents/PlugIns/B.appex/Contents/MacOS/B"};
    const std::vector<QLExtensionRecord> records = {
        record("com.example.a", "/Applications/A.app/Contents/PlugIns/A.appex"),
        record("com.example.b", "/Applications/B.app/Contents/PlugIns/B.appex"),
    };
    EXPECT_EQ(matchRecordsToPaths(running, records, SystemRoot("/")), std::vector<std::string>{"com.example.a"});
}

bool noChildLeft() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

const ProbeTimings kQuick{1ms, 1ms, 1ms, 50ms, 50ms, 1000ms};

// A root whose qlmanage records its arguments and sleeps, and whose ps answers from the
// files ps.1, ps.2, ... in turn, counting its runs.
class ProbeRoot : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        writeScript(root + "/bin/ps",
                    "n=$(cat " + root + "/ps.count 2>/dev/null || echo 0); n=$((n+1)); echo $n > " + root +
                        "/ps.count\n[ \"$1\" = auxww ] || exit 9\ncat " + root + "/ps.$n 2>/dev/null\nexit 0\n");
        qlmanage("exec sleep 30\n");
    }
    void qlmanage(const std::string& body) {
        writeScript(root + "/usr/bin/qlmanage", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + root +
                                                    "/ql.args\n" + body);
    }
    void psAnswer(int run, const std::string& text) { std::ofstream(root + "/ps." + std::to_string(run)) << text; }
    int psRuns() const { return std::stoi(testing::readFile(root + "/ps.count").empty() ? "0" : testing::readFile(root + "/ps.count")); }

    TempDir dir;
    std::string root;
    const std::vector<QLExtensionRecord> records = {
        record("com.example.a", "/Applications/A.app/Contents/PlugIns/A.appex"),
        record("com.example.b", "/Applications/B.app/Contents/PlugIns/B.appex"),
    };
    // B's extension process as the real ps shows it: under the root without links.
    std::string bExecutable() const {
        return std::filesystem::canonical(root).string() + "/Applications/B.app/Contents/PlugIns/B.appex/Contents/MacOS/B";
    }
    std::string appexLine() const { return ps(bExecutable()); }
};

TEST_F(ProbeRoot, FirstReadWithPathsNeedsNoSecondRead) {
    psAnswer(1, appexLine());
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/my notes; $HOME.md", records, kQuick);
    EXPECT_TRUE(result.invokedPreview);
    EXPECT_EQ(result.bundleIDs, std::vector<std::string>{"com.example.b"});
    EXPECT_EQ(result.rawPaths, std::vector<std::string>{bExecutable()});
    EXPECT_EQ(psRuns(), 1);
    EXPECT_EQ(testing::readFile(root + "/ql.args"), "-p\n/tmp/my notes; $HOME.md\n");
    EXPECT_TRUE(noChildLeft());
}

TEST_F(ProbeRoot, AnotherWorldsCopyOfTheExtensionIsSeenButNotMatched) {
    const std::string other = "/elsewhere/world/Applications/A.app/Contents/PlugIns/A.appex/Contents/MacOS/A";
    psAnswer(1, ps(other) + appexLine());
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick);
    EXPECT_EQ(result.bundleIDs, std::vector<std::string>{"com.example.b"});
    EXPECT_EQ(result.rawPaths, (std::vector<std::string>{other, bExecutable()}));
}

TEST_F(ProbeRoot, EmptyFirstReadIsFollowedByASecond) {
    psAnswer(2, appexLine());
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick);
    EXPECT_EQ(result.bundleIDs, std::vector<std::string>{"com.example.b"});
    EXPECT_EQ(psRuns(), 2);
}

TEST_F(ProbeRoot, NothingSeenInEitherRead) {
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick);
    EXPECT_EQ(result, (ActiveHandlerProbeResult{{}, {}, true}));
    EXPECT_EQ(psRuns(), 2);
    EXPECT_TRUE(noChildLeft());
}

TEST_F(ProbeRoot, MissingPreviewToolMeansNotInvoked) {
    std::filesystem::remove(root + "/usr/bin/qlmanage");
    psAnswer(1, appexLine());
    EXPECT_EQ(probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick),
              (ActiveHandlerProbeResult{{}, {}, false}));
    EXPECT_EQ(psRuns(), 0);
}

TEST_F(ProbeRoot, MissingProcessListingYieldsNoPathsAndSaysWhy) {
    std::filesystem::remove(root + "/bin/ps");
    EXPECT_EQ(probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick),
              (ActiveHandlerProbeResult{{}, {}, true, "Couldn't launch " + root + "/bin/ps: No such file or directory"}));
    EXPECT_TRUE(noChildLeft());
}

TEST_F(ProbeRoot, InvalidUtf8InAnotherProcessHidesNothing) {
    psAnswer(1, ps("/usr/bin/vim /home/demo/caf\xe9.txt") + appexLine() +
                    ps("/odd/Q.appex/Contents/MacOS/Q \xff\xfe"));
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick);
    EXPECT_EQ(result.bundleIDs, std::vector<std::string>{"com.example.b"});
    EXPECT_EQ(result.rawPaths,
              (std::vector<std::string>{bExecutable(), "/odd/Q.appex/Contents/MacOS/Q \xEF\xBF\xBD\xEF\xBF\xBD"}));
}

// A preview tool that ignores the polite signals is killed, and so is what it waits on:
// both are gone, the tool reaped, when the probe returns.
TEST_F(ProbeRoot, PreviewToolIsKilledAndReapedWhateverItsTraps) {
    qlmanage("trap '' TERM INT\necho $$ > " + root + "/tool.pid\nsleep 20 &\necho $! > " + root +
             "/helper.pid\nwait\n");
    // The process list is read once the tool has set its traps and started its helper.
    writeScript(root + "/bin/ps", "while [ ! -s " + root + "/helper.pid ]; do sleep 0.01; done\ncat " + root + "/ps.1\n");
    psAnswer(1, appexLine());
    EXPECT_TRUE(probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick).invokedPreview);
    EXPECT_TRUE(noChildLeft());
    const pid_t tool = testing::awaitPidFile(root + "/tool.pid");
    const pid_t helper = testing::awaitPidFile(root + "/helper.pid");
    ASSERT_GT(tool, 0);
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(testing::processGone(tool));
    EXPECT_TRUE(testing::goneWithin(helper, 5s));
    if (!testing::processGone(helper)) ::kill(helper, SIGKILL);
}

TEST_F(ProbeRoot, AProcessThePreviewToolStartedEndsWithIt) {
    const struct {
        const char* name;
        std::string rest;  // what the tool does after starting its own child
        std::chrono::nanoseconds settle;
    } cases[] = {
        {"ToolStillRunning", "exec sleep 30\n", 1ms},
        {"ToolAlreadyEnded", "exit 0\n", 300ms},
    };
    // The process list is read once the helper runs.
    writeScript(root + "/bin/ps", "while [ ! -s " + root + "/helper.pid ]; do sleep 0.01; done\n");
    for (const auto& c : cases) {
        std::filesystem::remove(root + "/helper.pid");
        qlmanage("sleep 30 &\necho $! > " + root + "/helper.pid\n" + c.rest);
        ProbeTimings timings = kQuick;
        timings.settle = c.settle;
        EXPECT_TRUE(probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, timings).invokedPreview) << c.name;
        const pid_t helper = testing::awaitPidFile(root + "/helper.pid");
        ASSERT_GT(helper, 0) << c.name;
        EXPECT_TRUE(testing::goneWithin(helper, 5s)) << c.name;
        if (!testing::processGone(helper)) ::kill(helper, SIGKILL);
    }
}

TEST_F(ProbeRoot, PreviewToolThatAlreadyEnded) {
    qlmanage("exit 0\n");
    psAnswer(1, appexLine());
    ProbeTimings settled = kQuick;
    settled.settle = 300ms;  // long enough for the tool to have ended before it would be stopped
    EXPECT_EQ(probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, settled).bundleIDs,
              std::vector<std::string>{"com.example.b"});
    EXPECT_TRUE(noChildLeft());
}

// The product's own pauses: only cancellation lets these finish.
ProbeTimings hourLongPauses() {
    ProbeTimings slow;
    slow.settle = std::chrono::hours(1);
    slow.secondReadPause = std::chrono::hours(1);
    return slow;
}

TEST_F(ProbeRoot, ACancelledProbeReadsNothingAndStopsThePreview) {
    psAnswer(1, appexLine());
    Cancellation cancellation;
    cancellation.cancel();
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, hourLongPauses(), cancellation);
    EXPECT_EQ(result, (ActiveHandlerProbeResult{{}, {}, true}));
    EXPECT_EQ(psRuns(), 0);
    EXPECT_TRUE(noChildLeft());
}

TEST_F(ProbeRoot, CancellingDuringAProcessListReadEndsIt) {
    writeScript(root + "/bin/ps", "echo $$ > " + root + "/ps.pid\nexec sleep 30\n");
    ProbeTimings timings = kQuick;
    Cancellation cancellation;
    std::thread canceller([&] {
        testing::awaitPidFile(root + "/ps.pid");
        cancellation.cancel();
    });
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, timings, cancellation);
    canceller.join();
    EXPECT_TRUE(result.rawPaths.empty());
    EXPECT_TRUE(testing::processGone(testing::awaitPidFile(root + "/ps.pid")));
    EXPECT_TRUE(noChildLeft());
}

TEST_F(ProbeRoot, AProcessListThatNeverComesIsGivenUpAtItsLimitAndNotReadAgain) {
    writeScript(root + "/bin/ps", "n=$(cat " + root + "/ps.count 2>/dev/null || echo 0); echo $((n+1)) > " + root +
                                      "/ps.count\nexec sleep 30\n");
    ProbeTimings timings = kQuick;
    timings.processList.timeLimit = 200ms;
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, timings);
    EXPECT_EQ(result, (ActiveHandlerProbeResult{{}, {}, true, "ps did not answer within 200 ms"}));
    EXPECT_EQ(psRuns(), 1);
    EXPECT_TRUE(noChildLeft());
}

TEST_F(ProbeRoot, APreviewToolThatFailsIsNamedAndSeenProcessesStayListed) {
    const struct {
        const char* body;
        std::optional<std::string> failure;
    } cases[] = {
        {"exit 70\n", "qlmanage -p failed with status 70"},
        {"kill -SEGV $$\n", "qlmanage -p was ended by signal 11"},
        {"exit 0\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        qlmanage(c.body);
        std::filesystem::remove(root + "/ps.count");
        psAnswer(1, appexLine());
        ProbeTimings settled = kQuick;
        settled.settle = 300ms;  // long enough for the tool to have ended before the list is read
        const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, settled);
        EXPECT_EQ(result.probeError, c.failure);
        EXPECT_EQ(result.bundleIDs, std::vector<std::string>{"com.example.b"});
        EXPECT_TRUE(noChildLeft());
    }
}

TEST_F(ProbeRoot, AProcessListThatFailsIsNamedAndNotReadAgain) {
    writeScript(root + "/bin/ps", "n=$(cat " + root + "/ps.count 2>/dev/null || echo 0); echo $((n+1)) > " + root +
                                      "/ps.count\nexit 4\n");
    EXPECT_EQ(probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick).probeError, "ps failed with status 4");
    EXPECT_EQ(psRuns(), 1);
}

// The diagnosis's own work runs while the preview settles: after the preview tool started,
// before the process list is read.
TEST_F(ProbeRoot, WorkWhileSettlingRunsBetweenThePreviewAndTheProcessList) {
    qlmanage("echo $$ > " + root + "/ql.pid\nexec sleep 30\n");
    psAnswer(1, appexLine());
    pid_t previewSeen = 0;
    int psRunsDuringWork = -1;
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick, Cancellation(), [&] {
        previewSeen = testing::awaitPidFile(root + "/ql.pid");
        psRunsDuringWork = psRuns();
    });
    EXPECT_GT(previewSeen, 0);
    EXPECT_EQ(psRunsDuringWork, 0);
    EXPECT_EQ(psRuns(), 1);
    EXPECT_EQ(result.bundleIDs, std::vector<std::string>{"com.example.b"});
    EXPECT_TRUE(noChildLeft());
}

// The records are read once the work is done, so the work may still fill them in.
TEST_F(ProbeRoot, RecordsFilledInWhileSettlingAreMatched) {
    psAnswer(1, appexLine());
    std::vector<QLExtensionRecord> later;
    const auto result = probeActiveHandler(SystemRoot(root), "/tmp/a.md", later, kQuick, Cancellation(),
                                           [&] { later = records; });
    EXPECT_EQ(result.bundleIDs, std::vector<std::string>{"com.example.b"});
}

TEST_F(ProbeRoot, WorkWhileSettlingRunsAlsoWithoutAPreviewTool) {
    std::filesystem::remove(root + "/usr/bin/qlmanage");
    bool worked = false;
    EXPECT_EQ(probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick, Cancellation(), [&] { worked = true; }),
              (ActiveHandlerProbeResult{{}, {}, false}));
    EXPECT_TRUE(worked);
    EXPECT_EQ(psRuns(), 0);
}

TEST_F(ProbeRoot, WorkThatThrowsStillStopsThePreview) {
    qlmanage("echo $$ > " + root + "/ql.pid\nexec sleep 30\n");
    pid_t preview = 0;
    EXPECT_THROW(probeActiveHandler(SystemRoot(root), "/tmp/a.md", records, kQuick, Cancellation(),
                                    [&] {
                                        preview = testing::awaitPidFile(root + "/ql.pid");
                                        throw std::runtime_error("out of memory");
                                    }),
                 std::runtime_error);
    ASSERT_GT(preview, 0);
    EXPECT_TRUE(testing::processGone(preview));
    EXPECT_EQ(psRuns(), 0);
    EXPECT_TRUE(noChildLeft());
}

TEST(ProbeTimings, TheProductsPausesAndLimits) {
    const ProbeTimings product;
    EXPECT_EQ(product.settle, 800ms);
    EXPECT_EQ(product.secondReadPause, 400ms);
    EXPECT_EQ(product.pollInterval, 25ms);
    EXPECT_EQ(product.terminateWait, 500ms);
    EXPECT_EQ(product.interruptWait, 500ms);
    EXPECT_EQ(product.killWait, 1000ms);
    EXPECT_EQ(product.processList.timeLimit, kListingTimeLimit);
}

}  // namespace
}  // namespace tessamir
