#include "system/process/Child.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include <pthread.h>

#include "system/process/ParentDeathSpawn.h"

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

// A child killed with its parent is started by hand; what posix_spawn guarantees must hold
// for it too, and the starting thread must come back as it was.
class ChildKilledWithParent : public ChildTest {
protected:
    static ChildOptions options() {
        ChildOptions options;
        options.ownProcessGroup = true;
        options.killedWithParent = true;
        return options;
    }
    static void noteSignal(int) {}
};

TEST_F(ChildKilledWithParent, LeadsItsOwnGroupAndDiesWithTheThreadThatStartedIt) {
    if (!kParentDeathSignalAvailable) GTEST_SKIP() << "no parent-death signal on this platform";
    env.set(ft::kSleepMs, "60000");
    std::optional<Child> child;
    std::thread starter([&] {
        Expected<Child> spawned = Child::spawn(fakeToolPath(), {}, options());
        if (spawned) child.emplace(std::move(spawned).value());
    });
    starter.join();
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(::getpgid(child->pid()), child->pid());
    ASSERT_TRUE(child->awaitExitWithin(std::chrono::seconds(30), std::chrono::milliseconds(5)));
    EXPECT_EQ(child->endingSignal(), SIGKILL);
}

TEST_F(ChildKilledWithParent, StartsWithDefaultSignalsAndLeavesTheCallersHandlersAndMaskAlone) {
    struct sigaction noting {}, previousUsr1 {}, previousPipe {};
    noting.sa_handler = noteSignal;
    sigemptyset(&noting.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &noting, &previousUsr1), 0);
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignoring, &previousPipe), 0);
    sigset_t blocked, before, after;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &before);

    env.set(ft::kReportSignals, "1");
    env.set(ft::kReportStdioFile, dir.file("stdio"));
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ChildOptions routed = options();
    routed.outputs.stdoutFd = report[1];
    Expected<Child> spawned = Child::spawn(fakeToolPath(), {}, routed);
    ::close(report[1]);
    ASSERT_TRUE(spawned.hasValue());
    const std::int32_t status = spawned->wait();
    char said[128] = {};
    const ssize_t n = ::read(report[0], said, sizeof said - 1);
    ::close(report[0]);

    ::pthread_sigmask(SIG_BLOCK, nullptr, &after);
    struct sigaction usr1Now {}, pipeNow {};
    ::sigaction(SIGUSR1, &previousUsr1, &usr1Now);
    ::sigaction(SIGPIPE, &previousPipe, &pipeNow);
    ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_GT(n, 0);
    EXPECT_STREQ(said, "SIGPIPE=default mask=empty\n");
    const std::string stdio = testing::readFile(dir.file("stdio"));
    EXPECT_TRUE(stdio.starts_with("pipe:[") && stdio.ends_with("]\n/dev/null\n")) << stdio;
    for (int s = 1; s < NSIG; ++s) EXPECT_EQ(sigismember(&after, s), sigismember(&before, s)) << "signal " << s;
    EXPECT_EQ(usr1Now.sa_handler, &noteSignal);
    EXPECT_EQ(pipeNow.sa_handler, SIG_IGN);
    EXPECT_TRUE(testing::hasNoChildren());
}

TEST_F(ChildKilledWithParent, AnExecFailureIsTheLaunchErrorAndLeavesNothingBehind) {
    const std::string missing = dir.file("usr/bin/pluginkit");
    const std::size_t fdsBefore = testing::openFdCount();
    const Expected<Child> spawned = Child::spawn(missing, {}, options());
    ASSERT_FALSE(spawned.hasValue());
    EXPECT_EQ(spawned.error(),
              (Error{kLaunchErrorDomain, ENOENT, "Couldn't launch " + missing + ": No such file or directory"}));
    EXPECT_TRUE(testing::hasNoChildren());
    EXPECT_EQ(testing::openFdCount(), fdsBefore);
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
