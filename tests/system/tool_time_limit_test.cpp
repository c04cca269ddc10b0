// Tools that never end, that leave a grandchild holding their output, or whose run is
// cancelled: real shell scripts, real process groups.
#include "system/process/ProcessRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/system/ProcessTestSupport.h"

namespace tessamir {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempDir;

class ToolTimeLimit : public ::testing::Test {
protected:
    // A tool that starts a grandchild in its group (its pid in grandchild.pid), then does body.
    std::string tool(const std::string& body) {
        return testing::writeScript(dir.file("tool"), "sleep 30 &\necho $! > " + pidFile + "\n" + body);
    }
    void TearDown() override {
        // A grandchild deliberately left running by a test is ended here.
        const std::string text = testing::readFile(pidFile);
        if (!text.empty()) ::kill(static_cast<pid_t>(std::stol(text)), SIGKILL);
        EXPECT_TRUE(testing::hasNoChildren());
    }

    TempDir dir;
    std::string pidFile = dir.file("grandchild.pid");
    RunLimits quick{.timeLimit = 300ms, .outputGrace = 50ms, .checkInterval = 5ms};
};

TEST_F(ToolTimeLimit, AToolThatNeverEndsIsStoppedWithItsGroupAndTheRunFails) {
    const std::string path = tool("exec sleep 30\n");
    const auto start = Clock::now();
    const auto ran = ProcessRunner::run(path, {}, quick);
    EXPECT_LT(Clock::now() - start, 10s);
    ASSERT_FALSE(ran.hasValue());
    EXPECT_EQ(ran.error(), (Error{kToolRunErrorDomain, ETIMEDOUT, "tool did not finish within 300 ms and was stopped"}));
    EXPECT_TRUE(testing::goneWithin(testing::awaitPidFile(pidFile), 5s));
}

TEST_F(ToolTimeLimit, AToolThatWritesWithoutEndIsStoppedWithItsGroupAtTheOutputCap) {
    for (const bool onStandardError : {false, true}) {
        const std::string path = tool(std::string("exec yes 0123456789") + (onStandardError ? " >&2\n" : "\n"));
        RunLimits capped{.timeLimit = 30s, .outputGrace = 50ms, .checkInterval = 5ms, .outputCap = 64 * 1024};
        const auto ran = ProcessRunner::run(path, {}, capped);
        ASSERT_FALSE(ran.hasValue());
        EXPECT_EQ(ran.error(),
                  (Error{kToolRunErrorDomain, EFBIG, "tool wrote more than 64 KiB of output and was stopped"}));
        EXPECT_TRUE(testing::goneWithin(testing::awaitPidFile(pidFile), 5s));
        std::filesystem::remove(pidFile);
    }
}

TEST_F(ToolTimeLimit, AToolThatClosesItsOutputAndHangsIsStoppedToo) {
    const std::string path = testing::writeScript(dir.file("tool"), "exec >&- 2>&-\nexec sleep 30\n");
    const auto ran = runChecked(path, {}, RunLimits{.timeLimit = 2s, .outputGrace = 50ms, .checkInterval = 5ms});
    ASSERT_FALSE(ran.hasValue());
    EXPECT_EQ(ran.error(), (Error{kToolRunErrorDomain, ETIMEDOUT, "tool did not finish within 2 seconds and was stopped"}));
}

// A listing tool that leaves a process behind in its group, holding its output or not: the
// run does not wait for it, and it ends with the run.
TEST_F(ToolTimeLimit, WhatAnExitedToolLeftInItsGroupEndsWithItAndIsNotWaitedOn) {
    for (const char* leftOutputs : {"", " </dev/null >/dev/null 2>&1"}) {
        SCOPED_TRACE(*leftOutputs ? "outputs elsewhere" : "holding the output");
        const std::string path = testing::writeScript(
            dir.file("tool"), std::string("sleep 30") + leftOutputs + " &\necho $! > " + pidFile + "\necho listed\nexit 3\n");
        RunLimits generous = quick;
        generous.timeLimit = 30s;
        const auto start = Clock::now();
        const auto ran = ProcessRunner::run(path, {}, generous);
        EXPECT_LT(Clock::now() - start, 10s);
        ASSERT_TRUE(ran.hasValue()) << ran.error().description;
        EXPECT_EQ(ran->exitStatus, 3);
        EXPECT_EQ(ran->standardOutput, "listed\n");
        EXPECT_TRUE(testing::goneWithin(testing::awaitPidFile(pidFile), 5s));
        std::filesystem::remove(pidFile);
    }
}

TEST_F(ToolTimeLimit, ACancelledRunStopsTheToolAtOnce) {
    const std::string path = tool("exec sleep 30\n");
    Cancellation cancellation;
    std::thread canceller([&] {
        testing::awaitPidFile(pidFile);
        cancellation.cancel();
    });
    const auto start = Clock::now();
    const auto ran = ProcessRunner::run(path, {}, RunLimits{}, &cancellation);
    canceller.join();
    EXPECT_LT(Clock::now() - start, 10s);
    ASSERT_FALSE(ran.hasValue());
    EXPECT_EQ(ran.error(), (Error{kToolRunErrorDomain, ECANCELED, "tool was stopped because the work needing it was cancelled"}));
    EXPECT_TRUE(testing::goneWithin(testing::awaitPidFile(pidFile), 5s));
}

TEST(ToolTimeLimits, TheProductsLimits) {
    EXPECT_EQ(RunLimits{}.timeLimit, 30s);
    EXPECT_EQ(kListingTimeLimit, 30s);
    EXPECT_EQ(kCommandTimeLimit, 15s);
}

}  // namespace
}  // namespace tessamir
