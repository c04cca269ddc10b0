// A change's steps and stop request, repairs that read the listing they start from, and the
// one-change-at-a-time runner, with recorded tools and a real defaults file.

#include "system/repair/ChangeRunner.h"

#include <gtest/gtest.h>

#include "tests/support/ThreadGate.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/text/ChangeText.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/Unregister.h"
#include "tests/system/ProcessTestSupport.h"
#include "tests/system/RecordingRepairTools.h"
#include "tests/support/SavedSnapshot.h"
#include "platform/UserDefaultsFile.h"

namespace tessamir {
namespace {

using namespace std::chrono_literals;
using testing::RecordingRepairTools;
using testing::TempDir;

QLExtensionRecord record(std::string id, QLRegistrationState state) {
    QLExtensionRecord r;
    r.bundleID = std::move(id);
    r.state = state;
    return r;
}

// A listing of fixed lines.
class FixedListing final : public ExtensionListing {
public:
    Expected<std::string> answer{std::string()};
    int calls = 0;
    Expected<std::string> listPreviewExtensions() override {
        ++calls;
        return answer;
    }
};

std::string line(char mark, const std::string& id) {
    return std::string(1, mark) + "    " + id + "(1.0)\t00000000-0000-0000-0000-000000000000\t2024-05-14 09:41:07 +0000\t/Applications/X.app/Contents/PlugIns/" + id + ".appex\n";
}

class Change : public ::testing::Test {
protected:
    TempDir dir;
    UserDefaultsFile defaults{dir.path() + "/Library/Preferences/com.halverin.Tessamir.plist"};
    RecordingRepairTools tools;
    std::vector<std::string> steps;
    RepairHooks hooks{[this](const RepairStep& step) { steps.push_back(stepLine(step)); }, {}};
    const PreferPlan plan{record("c.chosen", QLRegistrationState::unmarked),
                          {record("a.peer", QLRegistrationState::enabled), record("b.peer", QLRegistrationState::unmarked)}};
    const std::vector<QLExtensionRecord> all{plan.chosen, plan.peersToIgnore[0], plan.peersToIgnore[1]};
    // What an undo finds registered.
    FixedListing registered = [] {
        FixedListing listing;
        listing.answer = line(' ', "a.peer") + line(' ', "b.peer") + line(' ', "c.chosen");
        return listing;
    }();
};

TEST_F(Change, EveryToolStepIsToldBeforeItRunsWithItsCount) {
    const RepairOutcome outcome = applyPrefer(plan, all, tools, defaults, secondsSince2001Now, hooks);
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(steps, (std::vector<std::string>{"Ignoring a.peer (1 of 3)…", "Ignoring b.peer (2 of 3)…",
                                               "Using c.chosen (3 of 3)…", "Restarting Quick Look…"}));
    steps.clear();
    ASSERT_TRUE(undoRepair(*outcome.undoSnapshot, tools, defaults, hooks));
    EXPECT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps.back(), "Restarting Quick Look…");
    EXPECT_EQ(electionStepText(Election::byDefault, "x.y", 1, 1), "Setting x.y back to its default…");
}

TEST_F(Change, ARemovalIsToldByItsBundlePathNotAsABundleIdentifier) {
    QLExtensionRecord stale = record("a.peer", QLRegistrationState::enabled);
    stale.path = "/Users/me/DerivedData/A.app/Contents/PlugIns/A.appex";
    std::vector<RepairStep> told;
    const RepairHooks raw{[&](const RepairStep& step) { told.push_back(step); }, {}};
    ASSERT_TRUE(applyUnregister(stale, {stale}, tools, defaults, secondsSince2001Now, raw).succeeded());
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front().kind, RepairStep::Kind::removal);
    EXPECT_EQ(told.front().path, *stale.path);
    EXPECT_EQ(told.front().bundleID, "");
    EXPECT_EQ(stepLine(told.front()), "Removing the registration of " + *stale.path + "…");
}

struct StopCase {
    const char* name;
    std::size_t electionsBeforeStop;  // elections run before the stop is seen
    bool succeeded, partial, restarted, stored;
};

TEST_F(Change, AStopIsHonouredBetweenTwoToolRunsAndLeavesWhatChangedUndoable) {
    const QLRepairSnapshot earlier{5.0, {{"z.old", QLRegistrationState::ignored}}};
    const std::vector<StopCase> cases = {
        {"before the first election", 0, false, false, false, false},
        {"after the first election", 1, false, true, false, true},
        {"before the restart", 3, true, false, false, true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRepairTools caseTools;
        saveLastSnapshot(defaults, earlier);
        RepairHooks stopping;
        stopping.stopRequested = [&] { return caseTools.commands.size() >= c.electionsBeforeStop; };
        const RepairOutcome outcome = applyPrefer(plan, all, caseTools, defaults, secondsSince2001Now, stopping);
        EXPECT_EQ(outcome.succeeded(), c.succeeded);
        EXPECT_EQ(outcome.partiallyApplied, c.partial);
        if (!c.succeeded) {
            EXPECT_EQ(outcome.failure->description, kChangeStopped);
        }
        EXPECT_EQ(caseTools.commands.size(), c.electionsBeforeStop + (c.restarted ? 2 : 0));
        const auto stored = loadLastSnapshot(defaults);
        if (c.stored) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->states.at("a.peer"), QLRegistrationState::enabled);
        } else {
            EXPECT_EQ(stored, earlier) << "nothing changed: the earlier undo stays";
        }
    }
}

TEST_F(Change, AnUndoStoppedBeforeItsFirstElectionKeepsTheSnapshot) {
    const QLRepairSnapshot stored{7.0, {{"a.peer", QLRegistrationState::enabled}}};
    saveLastSnapshot(defaults, stored);
    RepairHooks stopping;
    stopping.stopRequested = [] { return true; };
    const UndoOutcome outcome = undoWhatIsStored(std::nullopt, registered, tools, defaults, stopping);
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().description, kChangeStopped);
    EXPECT_TRUE(tools.commands.empty());
    EXPECT_EQ(loadLastSnapshot(defaults), stored);
}

TEST_F(Change, ARepairRecordsTheStatesListedWhenItStartsNotThoseTheScreenShowed) {
    FixedListing listing;
    // Since the screen's diagnosis another front end used b.peer and ignored the chosen one.
    listing.answer = line('+', "a.peer") + line('+', "b.peer") + line('-', "c.chosen");
    const Clock pinned = [] { return 42.5; };
    const RepairOutcome outcome = preferFromListing(plan, listing, tools, defaults, pinned, hooks);
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.undoSnapshot->createdAt, 42.5) << "dated by the clock it was given";
    EXPECT_EQ(listing.calls, 1);
    EXPECT_EQ(steps.front(), kReadingElectionsStep);
    const std::map<std::string, QLRegistrationState> expected{{"a.peer", QLRegistrationState::enabled},
                                                              {"b.peer", QLRegistrationState::enabled},
                                                              {"c.chosen", QLRegistrationState::ignored}};
    EXPECT_EQ(outcome.undoSnapshot->states, expected);

    const RepairOutcome one = electionFromListing(record("c.chosen", QLRegistrationState::unmarked), Election::use, listing,
                                                  tools, defaults, pinned);
    EXPECT_EQ(one.undoSnapshot->states.at("c.chosen"), QLRegistrationState::ignored);
}

TEST_F(Change, AListingThatCannotBeReadEndsTheRepairBeforeAnythingChanged) {
    FixedListing listing;
    listing.answer = Error{"RepairApplicator", 1, "pluginkit: the registry is unavailable"};
    const QLRepairSnapshot earlier{5.0, {{"z.old", QLRegistrationState::ignored}}};
    saveLastSnapshot(defaults, earlier);
    const RepairOutcome outcome = preferFromListing(plan, listing, tools, defaults, secondsSince2001Now);
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure->description, "pluginkit: the registry is unavailable");
    EXPECT_FALSE(outcome.partiallyApplied);
    EXPECT_FALSE(outcome.undoSnapshot);
    EXPECT_TRUE(tools.commands.empty());
    EXPECT_EQ(loadLastSnapshot(defaults), earlier);
}

TEST_F(Change, AnUndoUndoesWhatIsStoredWhenItRunsElseTheUnstoredOneElseNothing) {
    const QLRepairSnapshot stored{7.0, {{"a.peer", QLRegistrationState::enabled}}};
    const QLRepairSnapshot unstored{8.0, {{"b.peer", QLRegistrationState::ignored}}};
    saveLastSnapshot(defaults, stored);
    UndoOutcome outcome = undoWhatIsStored(unstored, registered, tools, defaults);
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.undidFallback);
    EXPECT_EQ(tools.commands.front(), testing::useCommand("a.peer"));
    EXPECT_FALSE(loadLastSnapshot(defaults));

    outcome = undoWhatIsStored(unstored, registered, tools, defaults);
    ASSERT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.undidFallback);

    tools.commands.clear();
    outcome = undoWhatIsStored(std::nullopt, registered, tools, defaults);
    EXPECT_TRUE(outcome.nothingToUndo);
    EXPECT_TRUE(tools.commands.empty());
}

using Latch = testing::ThreadGate;

TEST(ChangeRunnerTest, RunsOneChangeAtATimeTellsItsStepAndItsListeners) {
    ChangeRunner runner;
    std::atomic<int> told{0};
    const std::uint64_t id = runner.subscribe([&] { ++told; });
    Latch latch;
    std::atomic<bool> stopSeen{false};
    ASSERT_TRUE(runner.start([&](const RepairHooks& hooks) {
        hooks.onStep(RepairStep{.kind = RepairStep::Kind::election, .election = Election::ignore, .bundleID = "a.peer",
                               .number = 2, .count = 4});
        latch.wait();
        stopSeen = hooks.stopRequested();
    }));
    EXPECT_TRUE(runner.isRunning());
    bool secondRan = false;
    EXPECT_FALSE(runner.start([&](const RepairHooks&) { secondRan = true; }));
    for (int i = 0; i < 2000 && !runner.step(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(runner.step(), "Ignoring a.peer (2 of 4)…");
    EXPECT_FALSE(runner.waitUntilIdle(10ms));
    runner.requestStop();
    latch.release();
    ASSERT_TRUE(runner.waitUntilIdle(10s));
    EXPECT_TRUE(stopSeen);
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(runner.isRunning());
    EXPECT_FALSE(runner.step());
    EXPECT_GE(told.load(), 3);  // started, the step, ended
    runner.unsubscribe(id);
    const int before = told;
    ASSERT_TRUE(runner.start([](const RepairHooks&) {}));
    ASSERT_TRUE(runner.waitUntilIdle(10s));
    EXPECT_EQ(told, before);
}

TEST(ChangeRunnerTest, ReadsTheStoredSnapshotOnTheStoreWorker) {
    TempDir dir;
    auto defaults = std::make_shared<UserDefaultsFile>(dir.path() + "/d.plist");
    const QLRepairSnapshot stored{3.5, {{"a.peer", QLRegistrationState::unmarked}}};
    saveLastSnapshot(*defaults, stored);
    SerialWorker store;
    std::optional<QLRepairSnapshot> read;
    bool onWorker = false;
    readStoredSnapshot(store, defaults, [&](std::optional<QLRepairSnapshot> s) {
        read = std::move(s);
        onWorker = store.isWorkerThread();
    });
    ASSERT_TRUE(store.waitUntilIdle(10s));
    EXPECT_EQ(read, stored);
    EXPECT_TRUE(onWorker);
    // Without defaults the read still answers: nothing stored.
    bool answered = false;
    readStoredSnapshot(store, nullptr, [&](std::optional<QLRepairSnapshot> s) { answered = !s; });
    ASSERT_TRUE(store.waitUntilIdle(10s));
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace tessamir
