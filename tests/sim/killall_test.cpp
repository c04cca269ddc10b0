#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>

#include "tests/sim/SimTestSupport.h"

namespace {

using namespace tessamir::simtest;

constexpr const char* kDescription = R"({
  "apps": [
    {"path": "/Applications/Alpha.app", "bundleID": "com.example.alpha", "extensions": [
      {"name": "AlphaPreview", "bundleID": "com.example.alpha.preview", "executable": "Viewer"}]},
    {"path": "/Applications/Beta.app", "bundleID": "com.example.beta", "extensions": [
      {"name": "BetaPreview", "bundleID": "com.example.beta.preview", "executable": "Other"}]}
  ]
})";

class Killall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;
        // A process outside the world with the same executable name as a world extension.
        const std::string dir = outside.path() + "/Elsewhere.appex/Contents/MacOS";
        std::filesystem::create_directories(dir);
        outsideViewer = dir + "/Viewer";
        std::filesystem::copy_file(simBinary(), outsideViewer);
    }

    void TearDown() override {
        for (const pid_t pid : started) {
            kill(pid, SIGKILL);
            waitFor(pid);
        }
    }

    pid_t start(const std::string& exe) {
        const pid_t pid = spawn(exe, {});
        started.push_back(pid);
        return pid;
    }

    // Reaps a child that killall should have signalled; returns the signal that ended it.
    int endingSignal(pid_t pid) {
        const int status = waitFor(pid);
        std::erase(started, pid);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    World world{kDescription};
    TempDir outside;
    std::string outsideViewer;
    std::vector<pid_t> started;
};

TEST_F(Killall, SignalsOnlyNamedProcessesInsideTheWorld) {
    const pid_t viewer = start(world.path("/Applications/Alpha.app/Contents/PlugIns/AlphaPreview.appex/Contents/MacOS/Viewer"));
    const pid_t other = start(world.path("/Applications/Beta.app/Contents/PlugIns/BetaPreview.appex/Contents/MacOS/Other"));
    const pid_t stranger = start(outsideViewer);

    const RunResult r = world.killall({"Viewer", "quicklookd"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(endingSignal(viewer), SIGTERM);
    EXPECT_TRUE(isRunning(other));
    EXPECT_TRUE(isRunning(stranger));

    EXPECT_EQ(world.killall({"-KILL", "Other"}).exitCode, 0);
    EXPECT_EQ(endingSignal(other), SIGKILL);

    const RunResult none = world.killall({"Viewer"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "No matching processes belonging to you were found\n");
    EXPECT_TRUE(isRunning(stranger));
}

TEST_F(Killall, NothingToSignalAndBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"quicklookd", "QuickLookUIService"}, 1, "No matching processes belonging to you were found\n"},
        {{"killall"}, 1, "No matching processes belonging to you were found\n"},  // never itself
        {{}, 64, "killall: no process name given\n"},
        {{"-TERM"}, 64, "killall: no process name given\n"},
        {{"-BOGUS", "Viewer"}, 64, "killall: unknown signal or option '-BOGUS'\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = world.killall(c.args);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
