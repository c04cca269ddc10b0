// Diagnoses ended before their time, on demo worlds with their real tools and extension
// processes: a dropped task, a program quitting, and tessamir report signalled or killed.
// Afterwards no process of the world may be left running.
#include <gtest/gtest.h>

#include <csignal>
#include <atomic>
#include <filesystem>
#include <future>

#include "engine/DiagnosisTask.h"
#include "system/process/Child.h"
#include "system/HostServices.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/system/ProcessTestSupport.h"

namespace tessamir {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class InterruptedWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::filesystem::canonical(dir.path()).string() + "/world";
        const auto built = testing::outcomeOf(TESSAMIR_SIM, {"build", TESSAMIR_DEMO_WORLD, world});
        ASSERT_EQ(built.status, 0) << built.err;
        notes = world + "/Users/demo/Documents/notes.md";
    }
    void TearDown() override {
        for (const pid_t pid : testing::processesUnder(world)) ::kill(pid, SIGKILL);
    }
    // Waits until the world's serving extension runs: the probe's preview is up.
    bool extensionRuns() const {
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            for (const pid_t pid : testing::processesUnder(world))
                if (testing::readProcFile("/proc/" + std::to_string(pid) + "/cmdline").find(".appex/") != std::string::npos)
                    return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // The world's qlmanage replaced by a script that starts a helper of its own, whose pid it
    // writes to helper.pid, then stays up.
    void previewToolWithAHelper() {
        testing::writeScript(world + "/usr/bin/qlmanage", "sleep 60 &\necho $! > " + world + "/helper.pid\nexec sleep 60\n");
    }
    pid_t helper() const { return testing::awaitPidFile(world + "/helper.pid"); }

    testing::TempDir dir;
    std::string world, notes;
};

TEST_F(InterruptedWorld, ADroppedDiagnosisAndAQuitLeaveNothingRunning) {
    std::atomic<bool> completed{false};
    auto task = DiagnosisTask::start(notes, hostServices(SystemRoot(world)).diagnosisHost(),
                                     [&completed](QLDiagnosisReport) { completed = true; });
    ASSERT_TRUE(extensionRuns());
    task.reset();
    // What a front end does when quitting: the product's pauses are cut short.
    EXPECT_TRUE(cancelAllDiagnoses(1s));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(testing::noProcessUnderWithin(world, 5s));
}

TEST_F(InterruptedWorld, AHelperOfThePreviewToolEndsWithTheDiagnosis) {
    previewToolWithAHelper();
    std::promise<QLDiagnosisReport> delivered;
    ProbeTimings quick;
    quick.settle = 1ms;
    quick.secondReadPause = 1ms;
    const auto task = DiagnosisTask::start(notes, hostServices(SystemRoot(world), quick).diagnosisHost(),
                                           [&delivered](QLDiagnosisReport r) { delivered.set_value(std::move(r)); });
    const pid_t started = helper();
    ASSERT_GT(started, 0);
    EXPECT_TRUE(delivered.get_future().get().activeHandler->invokedPreview);
    EXPECT_TRUE(testing::goneWithin(started, 5s));
    EXPECT_TRUE(cancelAllDiagnoses(5s));
}

std::string signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM: return "TERM";
        case SIGINT: return "INT";
        case SIGHUP: return "HUP";
        case SIGKILL: return "KILL";
    }
    return std::to_string(signalNumber);
}

// kill -TERM, -INT, -HUP and -9 of a report during its probe: every signal ends the program
// as it would have, and takes the preview tool and its extension with it (-9 through the
// parent-death signal, then the extension's own).
// The program keeps a signal it was started with ignored, as a background job of a shell
// is started with SIGINT ignored; these reports start with every end signal at its default.
void endSignalsAtTheirDefault() {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) ::signal(signalNumber, SIG_DFL);
}

TEST_F(InterruptedWorld, ASignalledReportLeavesNoPreviewBehind) {
    endSignalsAtTheirDefault();
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signalName(signalNumber));
        auto report = Child::spawn(TESSAMIR_CLI, {"--system-root", world, "report", notes});
        ASSERT_TRUE(report);
        ASSERT_TRUE(extensionRuns());
        ASSERT_TRUE(report->signal(signalNumber));
        EXPECT_EQ(report->wait(), 128 + signalNumber);
        EXPECT_TRUE(testing::noProcessUnderWithin(world, 5s));
    }
}

TEST_F(InterruptedWorld, ASignalledReportTakesThePreviewToolsHelperAlong) {
    endSignalsAtTheirDefault();
    previewToolWithAHelper();
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalName(signalNumber));
        std::filesystem::remove(world + "/helper.pid");
        auto report = Child::spawn(TESSAMIR_CLI, {"--system-root", world, "report", notes});
        ASSERT_TRUE(report);
        const pid_t started = helper();
        ASSERT_GT(started, 0);
        ASSERT_TRUE(report->signal(signalNumber));
        EXPECT_EQ(report->wait(), 128 + signalNumber);
        EXPECT_TRUE(testing::goneWithin(started, 5s));
        EXPECT_TRUE(testing::noProcessUnderWithin(world, 5s));
    }
}

}  // namespace
}  // namespace tessamir
