#include "system/process/Child.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/system/ProcessTestSupport.h"

namespace tessamir {
namespace {

namespace ft = fake_tool;
using testing::FakeToolEnvironment;
using testing::TempDir;
using testing::fakeToolPath;
using testing::writeScript;

class ChildTest : public ::testing::Test {
protected:
    // Starts the fake tool and waits until it has set up its signals.
    Child startReady() {
        env.set(ft::kReadyFile, ready);
        Expected<Child> spawned = Child::spawn(fakeToolPath(), {});
        EXPECT_TRUE(spawned.hasValue());
        Child child = std::move(spawned).value();
        while (!std::filesystem::exists(ready) && child.isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return child;
    }
    static void waitUntilEnded(Child& child) {
        while (child.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Whether pid is no child of ours any more (reaped, not merely ended).
    static bool reaped(pid_t pid) {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
    }

    FakeToolEnvironment env;
    TempDir dir;
    std::string ready = dir.file("ready");
};

TEST_F(ChildTest, RunsUntilSignalledThenReportsTheSignalOnce) {
    env.set(ft::kSleepMs, "60000");
    Child child = startReady();
    EXPECT_GT(child.pid(), 0);
    EXPECT_TRUE(child.isRunning());
    EXPECT_FALSE(child.exitStatus());
    EXPECT_TRUE(child.signal(0));

    EXPECT_TRUE(child.signal(SIGTERM));
    EXPECT_EQ(child.wait(), 128 + SIGTERM);
    EXPECT_FALSE(child.isRunning());
    EXPECT_EQ(child.exitStatus(), 128 + SIGTERM);
    EXPECT_EQ(child.wait(), 128 + SIGTERM);
    EXPECT_TRUE(reaped(child.pid()));
}

TEST_F(ChildTest, IsRunningReapsAnEndedChildAndRecordsItsStatus) {
    env.set(ft::kExit, "7");
    Expected<Child> spawned = Child::spawn(fakeToolPath(), {});
    ASSERT_TRUE(spawned.hasValue());
    Child child = std::move(spawned).value();
    waitUntilEnded(child);
    EXPECT_EQ(child.exitStatus(), 7);
    EXPECT_TRUE(reaped(child.pid()));
    EXPECT_EQ(child.wait(), 7);
}

TEST_F(ChildTest, SignalIsRefusedOnceReaped) {
    Expected<Child> spawned = Child::spawn(fakeToolPath(), {});
    ASSERT_TRUE(spawned.hasValue());
    Child child = std::move(spawned).value();
    EXPECT_EQ(child.wait(), 0);
    for (const int signalNumber : {0, SIGTERM, SIGINT, SIGKILL}) EXPECT_FALSE(child.signal(signalNumber)) << signalNumber;
}

TEST_F(ChildTest, DestructorKillsAndReapsAChildThatIgnoresTerminate) {
    env.set(ft::kIgnoreTerm, "1");
    env.set(ft::kSleepMs, "60000");
    pid_t pid = -1;
    {
        Child child = startReady();
        pid = child.pid();
        ASSERT_TRUE(child.signal(SIGTERM));
        ASSERT_TRUE(child.signal(SIGINT));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(child.isRunning());
    }
    EXPECT_TRUE(reaped(pid));
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_TRUE(testing::hasNoChildren());
}

TEST_F(ChildTest, MovingHandsOverOwnership) {
    env.set(ft::kSleepMs, "60000");
    Child first = startReady();
    const pid_t pid = first.pid();
    Child second = std::move(first);
    EXPECT_EQ(first.pid(), -1);
    EXPECT_FALSE(first.isRunning());
    EXPECT_FALSE(first.signal(0));
    EXPECT_EQ(first.wait(), -1);
    EXPECT_EQ(second.pid(), pid);
    EXPECT_TRUE(second.isRunning());

    // Assigning over a running child kills and reaps it first.
    env.set(ft::kSleepMs, "");
    Expected<Child> other = Child::spawn(fakeToolPath(), {});
    ASSERT_TRUE(other.hasValue());
    second = std::move(other).value();
    EXPECT_TRUE(reaped(pid));
    EXPECT_EQ(second.wait(), 0);
}

TEST_F(ChildTest, OutputGoesToTheNullDeviceAndArgumentsPassUnaltered) {
    env.set(ft::kReportStdioFile, dir.file("stdio"));
    env.set(ft::kArgvFile, dir.file("argv"));
    env.set(ft::kStdout, "must not reach the test's output\\n");
    Expected<Child> spawned = Child::spawn(fakeToolPath(), {"-p", "/tmp/a file; rm -rf $HOME"});
    ASSERT_TRUE(spawned.hasValue());
    Child child = std::move(spawned).value();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(testing::readFile(dir.file("stdio")), "/dev/null\n/dev/null\n");
    EXPECT_EQ(testing::readArgvRecord(dir.file("argv")),
              (std::vector<std::string>{fakeToolPath(), "-p", "/tmp/a file; rm -rf $HOME"}));
}

TEST_F(ChildTest, SpawnFailureIsTheLaunchErrorAndStartsNothing) {
    const std::string missing = dir.file("usr/bin/qlmanage");
    const Expected<Child> spawned = Child::spawn(missing, {"-p", "x"});
    ASSERT_FALSE(spawned.hasValue());
    EXPECT_EQ(spawned.error(),
              (Error{kLaunchErrorDomain, ENOENT, "Couldn't launch " + missing + ": No such file or directory"}));
    EXPECT_TRUE(testing::hasNoChildren());
}

using namespace std::chrono_literals;

Expected<Child> spawnScript(const TempDir& dir, const std::string& body) {
    const std::string path = dir.file("child.sh");
    writeScript(path, body);
    return Child::spawn(path, {});
}

TEST(ChildStop, EscalatesOnlyAsFarAsNeeded) {
    const struct {
        const char* name;
        std::string body;
        std::int32_t status;
    } cases[] = {
        {"EndsOnTerminate", "", 128 + SIGTERM},
        {"IgnoresTerminateEndsOnInterrupt", "trap '' TERM\n", 128 + SIGINT},
        {"IgnoresBothEndsOnKill", "trap '' TERM INT\n", 128 + SIGKILL},
        {"AlreadyEndedIsNotSignalled", "exit 7\n", 7},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string ready = dir.file("ready");
        auto child = spawnScript(dir, c.body + "touch " + ready + "\nexec sleep 30\n");
        ASSERT_TRUE(child) << c.name;
        if (c.status == 7) {
            child->wait();
        } else {
            // Signal only once the traps are in place.
            for (int i = 0; i < 10000 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(1ms);
        }
        child->stop(StopWaits{100ms, 100ms, 2s, 1ms});
        EXPECT_EQ(child->exitStatus(), c.status) << c.name;
    }
}

TEST(ChildAwaitExitWithin, TimesOutOnARunningChildAndSeesAnEndedOne) {
    TempDir dir;
    auto child = spawnScript(dir, "exec sleep 30\n");
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->awaitExitWithin(20ms, 1ms));
    child->signal(SIGKILL);
    EXPECT_TRUE(child->awaitExitWithin(5s, 1ms));
    EXPECT_TRUE(child->awaitExitWithin(0ms, 1ms));
}

}  // namespace
}  // namespace tessamir
