#include "system/process/ProcessRunner.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>

#include "system/process/Child.h"
#include "tests/system/ProcessTestSupport.h"

namespace tessamir {
namespace {

namespace ft = fake_tool;
using testing::FakeToolEnvironment;
using testing::TempDir;
using testing::fakeToolPath;

class ProcessRunnerTest : public ::testing::Test {
protected:
    FakeToolEnvironment env;
    TempDir dir;
};

struct OutcomeCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    std::int32_t status;
    std::string stdoutBytes;
    std::string stderrBytes;
    // runChecked: the text on success, or the error.
    std::optional<std::string> checkedText;
    std::optional<Error> checkedError;
};
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

const OutcomeCase kOutcomes[] = {
    {"EmptyOutput", {}, 0, "", "", "", std::nullopt},
    {"StdoutOnSuccessIgnoresStderr",
     {{ft::kStdout, "listing\\n"}, {ft::kStderr, "warning\\n"}}, 0, "listing\n", "warning\n", "listing\n", std::nullopt},
    {"StatusOneWithStderrLine",
     {{ft::kStderr, "pluginkit: no such plug-in\\n"}, {ft::kExit, "1"}}, 1, "", "pluginkit: no such plug-in\n",
     std::nullopt, Error{"RepairApplicator", 1, "pluginkit: no such plug-in\n"}},
    {"StatusTwoStdoutOnly",
     {{ft::kStdout, "usage: tool -e word -i id\\n"}, {ft::kExit, "2"}}, 2, "usage: tool -e word -i id\n", "",
     std::nullopt, Error{"RepairApplicator", 2, "usage: tool -e word -i id\n"}},
    {"StderrWinsOverStdout",
     {{ft::kStdout, "out"}, {ft::kStderr, "err"}, {ft::kExit, "5"}}, 5, "out", "err",
     std::nullopt, Error{"RepairApplicator", 5, "err"}},
    {"SilentFailure", {{ft::kExit, "3"}}, 3, "", "", std::nullopt, Error{"RepairApplicator", 3, ""}},
    {"HighestStatus", {{ft::kExit, "255"}}, 255, "", "", std::nullopt, Error{"RepairApplicator", 255, ""}},
    {"InvalidUtf8OnSuccessIsEmptyText", {{ft::kStdout, "ok\\xff\\xfe"}}, 0, "ok\xff\xfe", "", "", std::nullopt},
    {"InvalidUtf8StderrFallsBackToStdout",
     {{ft::kStdout, "fallback\\n"}, {ft::kStderr, "\\xc0\\xaf"}, {ft::kExit, "4"}}, 4, "fallback\n", "\xc0\xaf",
     std::nullopt, Error{"RepairApplicator", 4, "fallback\n"}},
    {"EndedByTerminate", {{ft::kStdout, "partial"}, {ft::kSignal, "15"}}, 128 + SIGTERM, "partial", "",
     std::nullopt, Error{"RepairApplicator", 128 + SIGTERM, "partial"}},
    {"EndedByKill", {{ft::kSignal, "9"}}, 128 + SIGKILL, "", "", std::nullopt,
     Error{"RepairApplicator", 137, "tessamir_fake_tool was terminated by signal 9"}},
    {"ExitStatusOfASignalIsNoSignal", {{ft::kExit, "137"}}, 137, "", "", std::nullopt, Error{"RepairApplicator", 137, ""}},
};

class ProcessRunnerOutcomeTest : public ProcessRunnerTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ProcessRunnerOutcomeTest, RunReportsStatusAndBytesAndRunCheckedJudges) {
    const OutcomeCase& c = GetParam();
    for (const auto& [name, value] : c.settings) env.set(name, value);

    const Expected<ProcessRunner::Result> ran = ProcessRunner::run(fakeToolPath(), {});
    ASSERT_TRUE(ran.hasValue()) << ran.error().description;
    EXPECT_EQ(ran->exitStatus, c.status);
    EXPECT_EQ(ran->standardOutput, c.stdoutBytes);
    EXPECT_EQ(ran->standardError, c.stderrBytes);
    const bool signalled = std::string_view(c.name).starts_with("EndedBy");
    EXPECT_EQ(ran->endingSignal, signalled ? c.status - 128 : 0);

    const Expected<std::string> checked = runChecked(fakeToolPath(), {});
    if (c.checkedText) {
        ASSERT_TRUE(checked.hasValue()) << checked.error().description;
        EXPECT_EQ(*checked, *c.checkedText);
    } else {
        ASSERT_FALSE(checked.hasValue());
        EXPECT_EQ(checked.error(), *c.checkedError);
    }
    EXPECT_TRUE(testing::hasNoChildren());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ProcessRunnerOutcomeTest, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessRunnerTest, LargeOutputOnBothStreamsArrivesCompleteAndSeparate) {
    // Far more than a pipe holds on each stream, standard error written first: a runner
    // that read one stream to its end before the other would never finish.
    struct Sizes { std::size_t out, err; };
    for (const Sizes sizes : {Sizes{700'000, 400'000}, Sizes{300'000, 0}, Sizes{0, 300'000}, Sizes{3'000'000, 65'536}}) {
        env.set(ft::kStdoutBytes, std::to_string(sizes.out));
        env.set(ft::kStderrBytes, std::to_string(sizes.err));
        const Expected<ProcessRunner::Result> ran = ProcessRunner::run(fakeToolPath(), {});
        ASSERT_TRUE(ran.hasValue()) << ran.error().description;
        EXPECT_EQ(ran->exitStatus, 0);
        ASSERT_EQ(ran->standardOutput.size(), sizes.out);
        ASSERT_EQ(ran->standardError.size(), sizes.err);
        EXPECT_TRUE(ran->standardOutput == testing::pattern(ft::kStdoutSeed, sizes.out)) << "stdout bytes differ";
        EXPECT_TRUE(ran->standardError == testing::pattern(ft::kStderrSeed, sizes.err)) << "stderr bytes differ";
    }
}

TEST_F(ProcessRunnerTest, OutputUpToTheCapIsKeptAndOneByteMoreFailsNamingToolAndCap) {
    const struct {
        std::size_t out, err;
        bool kept;
    } cases[] = {{300'000, 0, true}, {0, 300'000, true}, {300'000, 300'000, true}, {300'001, 0, false}, {0, 300'001, false}};
    for (const auto& c : cases) {
        env.set(ft::kStdoutBytes, std::to_string(c.out));
        env.set(ft::kStderrBytes, std::to_string(c.err));
        const Expected<ProcessRunner::Result> ran = ProcessRunner::run(fakeToolPath(), {}, RunLimits{.outputCap = 300'000});
        ASSERT_EQ(ran.hasValue(), c.kept) << c.out << " " << c.err;
        if (c.kept) {
            EXPECT_EQ(ran->standardOutput.size(), c.out);
            EXPECT_EQ(ran->standardError.size(), c.err);
        } else {
            EXPECT_EQ(ran.error(), (Error{kToolRunErrorDomain, EFBIG,
                                          toolName(fakeToolPath()) +
                                              " wrote more than 300000 bytes of output and was stopped"}));
        }
    }
    EXPECT_EQ(kToolOutputCap, std::size_t{256} * 1024 * 1024);
}

TEST_F(ProcessRunnerTest, AStreamAtItsCapHoldsNoMoreMemoryThanTheCap) {
    // Between two powers of two, where growth by doubling alone would overshoot.
    constexpr std::size_t kCap = 600'001;
    env.set(ft::kStdoutBytes, std::to_string(kCap));
    env.set(ft::kStderrBytes, "70000");
    const Expected<ProcessRunner::Result> ran = ProcessRunner::run(fakeToolPath(), {}, RunLimits{.outputCap = kCap});
    ASSERT_TRUE(ran.hasValue()) << ran.error().description;
    ASSERT_EQ(ran->standardOutput.size(), kCap);
    EXPECT_LE(ran->standardOutput.capacity(), kCap);
    EXPECT_LE(ran->standardError.capacity(), kCap);
}

TEST_F(ProcessRunnerTest, EachArgumentArrivesAsOneUnalteredArgvElement) {
    const std::vector<std::string> arguments = {
        "two words", "\"double quoted\"", "'single quoted'", "$HOME", "${PATH}", "a;b", "x && y", "|", "> out",
        "-leading-dash", "--", "", "line one\nline two", "tab\there", "back\\slash", "*", "~", "`id`", "$(id)",
        "trailing space ", " ", "caf\xc3\xa9", std::string(65'536, 'z'),
    };
    const std::string record = dir.file("argv");
    env.set(ft::kArgvFile, record);

    const Expected<ProcessRunner::Result> ran = ProcessRunner::run(fakeToolPath(), arguments);
    ASSERT_TRUE(ran.hasValue()) << ran.error().description;
    std::vector<std::string> expected = {fakeToolPath()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(testing::readArgvRecord(record), expected);

    ASSERT_TRUE(runChecked(fakeToolPath(), {}).hasValue());
    EXPECT_EQ(testing::readArgvRecord(record), std::vector<std::string>{fakeToolPath()});
}

struct LaunchFailureCase {
    const char* name;
    std::string (*executable)(const TempDir&);
    int errorNumber;
};
void PrintTo(const LaunchFailureCase& c, std::ostream* os) { *os << c.name; }

const LaunchFailureCase kLaunchFailures[] = {
    {"MissingExecutable", [](const TempDir& d) { return d.file("usr/bin/pluginkit"); }, ENOENT},
    {"NonExecutableFile",
     [](const TempDir& d) {
         std::ofstream(d.file("plain")) << "#!/bin/sh\necho should not run\n";
         ::chmod(d.file("plain").c_str(), 0644);
         return d.file("plain");
     },
     EACCES},
    {"Directory", [](const TempDir& d) { return d.path(); }, EACCES},
    {"FileUsedAsDirectory",
     [](const TempDir& d) {
         std::ofstream(d.file("file")) << "x";
         return d.file("file") + "/tool";
     },
     ENOTDIR},
    {"EmptyPath", [](const TempDir&) { return std::string(); }, ENOENT},
};

class LaunchFailureTest : public ProcessRunnerTest, public ::testing::WithParamInterface<LaunchFailureCase> {};

TEST_P(LaunchFailureTest, FailsWithLaunchErrorNamingPathAndReasonAndLeavesNothingBehind) {
    const LaunchFailureCase& c = GetParam();
    const std::string executable = c.executable(dir);
    const Error expected{kLaunchErrorDomain, c.errorNumber,
                         "Couldn't launch " + executable + ": " + std::strerror(c.errorNumber)};
    const std::size_t fdsBefore = testing::openFdCount();

    const Expected<ProcessRunner::Result> ran = ProcessRunner::run(executable, {"--flag"});
    ASSERT_FALSE(ran.hasValue());
    EXPECT_EQ(ran.error(), expected);
    const Expected<std::string> checked = runChecked(executable, {});
    ASSERT_FALSE(checked.hasValue());
    EXPECT_EQ(checked.error(), expected);

    EXPECT_TRUE(testing::hasNoChildren());
    EXPECT_EQ(testing::openFdCount(), fdsBefore);
}

INSTANTIATE_TEST_SUITE_P(LaunchFailures, LaunchFailureTest, ::testing::ValuesIn(kLaunchFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessRunnerTest, AnArgumentHoldingANulIsRefusedAndTheToolNotRun) {
    const std::string record = dir.file("argv");
    env.set(ft::kArgvFile, record);
    const std::string cut("com.victim\0.evil", 16);
    const auto refused = [](const std::string& why) {
        return Error{kLaunchErrorDomain, EINVAL, "Couldn't launch " + fakeToolPath() + ": " + why};
    };
    const Expected<ProcessRunner::Result> ran = ProcessRunner::run(fakeToolPath(), {"-e", "use", "-i", cut});
    ASSERT_FALSE(ran.hasValue());
    EXPECT_EQ(ran.error(), refused("argument 4 holds a NUL byte after \"com.victim\""));
    const Expected<std::string> checked = runChecked(fakeToolPath(), {cut, "-x"});
    ASSERT_FALSE(checked.hasValue());
    EXPECT_EQ(checked.error(), refused("argument 1 holds a NUL byte after \"com.victim\""));
    const auto spawned = Child::spawn(std::string("/bin/true\0x", 11), {});
    ASSERT_FALSE(spawned.hasValue());
    EXPECT_EQ(spawned.error().description, "Couldn't launch /bin/true: the executable's path holds a NUL byte");
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_TRUE(testing::hasNoChildren());
}

TEST_F(ProcessRunnerTest, ManyRunsLeaveNoDescriptorOrChildBehind) {
    std::ofstream(dir.file("plain")) << "not a program";
    env.set(ft::kStdout, "out\\n");
    env.set(ft::kStderr, "err\\n");
    const std::size_t fdsBefore = testing::openFdCount();
    ASSERT_TRUE(testing::hasNoChildren());

    for (int i = 0; i < 300; ++i) {
        switch (i % 3) {
            case 0: {
                const Expected<ProcessRunner::Result> ran = ProcessRunner::run(fakeToolPath(), {});
                ASSERT_TRUE(ran.hasValue());
                ASSERT_EQ(ran->standardOutput, "out\n");
                break;
            }
            case 1: ASSERT_FALSE(ProcessRunner::run(dir.file("missing"), {}).hasValue()); break;
            case 2: ASSERT_FALSE(runChecked(dir.file("plain"), {}).hasValue()); break;
        }
    }

    EXPECT_EQ(testing::openFdCount(), fdsBefore);
    EXPECT_TRUE(testing::hasNoChildren());
}

TEST_F(ProcessRunnerTest, ChildStartsWithDefaultSigpipeAndEmptyMaskWhileProductIgnoresSigpipe) {
    struct sigaction previous {};
    ::sigaction(SIGPIPE, nullptr, &previous);
    ignoreSigpipeInProduct();
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);

    env.set(ft::kReportSignals, "1");
    const Expected<ProcessRunner::Result> report = ProcessRunner::run(fakeToolPath(), {});
    env.set(ft::kReportSignals, "");
    env.set(ft::kWriteToClosedPipe, "1");
    const Expected<ProcessRunner::Result> broken = ProcessRunner::run(fakeToolPath(), {});

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);

    ASSERT_TRUE(report.hasValue());
    EXPECT_EQ(report->standardOutput, "SIGPIPE=default mask=empty\n");
    ASSERT_TRUE(broken.hasValue());
    EXPECT_EQ(broken->exitStatus, 128 + SIGPIPE);
}

TEST_F(ProcessRunnerTest, ConcurrentRunsKeepTheirOutputsApart) {
    env.set(ft::kEchoArguments, "1");
    env.set(ft::kStderrBytes, "100000");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 15; ++i) {
                const std::string token = "thread " + std::to_string(t) + " run " + std::to_string(i);
                const Expected<ProcessRunner::Result> ran = ProcessRunner::run(fakeToolPath(), {token});
                if (!ran || ran->standardOutput != token + "\n" || ran->standardError.size() != 100000) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(6, 0));
    EXPECT_TRUE(testing::hasNoChildren());
}

}  // namespace
}  // namespace tessamir
