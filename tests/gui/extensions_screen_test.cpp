#include <gtest/gtest.h>

#include "ExtensionsTestSupport.h"
#include "gui/extensions/ExtensionsScreen.h"
#include "tests/system/ProcessTestSupport.h"
#include "tests/support/SavedSnapshot.h"
#include "engine/Election.h"
#include "engine/AppNames.h"
#include "engine/Inventory.h"
#include "system/HostServices.h"
#include "system/process/ProcessRunner.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {
namespace {

using namespace guitest;

const QLExtensionRecord* findRecord(const std::vector<QLExtensionRecord>& records, const std::string& id) {
    for (const QLExtensionRecord& r : records)
        if (r.bundleID == id) return &r;
    return nullptr;
}

bool loadFinished(ExtensionsScreen& screen) { return waitUntil([&] { return !screen.isLoading(); }); }

void load(ExtensionsScreen& screen) {
    screen.reload();
    ASSERT_TRUE(loadFinished(screen));
}

class ExtensionsScreenWorld : public DialogSeams {
protected:
    DemoWorld world;
    Services services = demoServices(world);

    // The listing as the screen shows it, with the apps' names.
    std::vector<QLExtensionRecord> listing() const {
        std::vector<QLExtensionRecord> records = parsePluginkitOutput(services.pluginkit->listPreviewExtensions().value());
        nameApps(records, *services.bundles);
        return records;
    }

    // Elects id's record as the screen lists it, then waits for the change and its reload.
    static ::testing::AssertionResult elect(ExtensionsScreen& screen, const std::string& id, Election election) {
        const QLExtensionRecord* record = findRecord(screen.records(), id);
        if (!record) return ::testing::AssertionFailure() << id << " is not listed";
        screen.applyElection(*record, election);
        if (!changeDone(screen)) return ::testing::AssertionFailure() << "the change did not end";
        if (!loadFinished(screen)) return ::testing::AssertionFailure() << "the reload did not end";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ExtensionsScreenWorld, AFirstLoadShowsLoadingThenEveryRegistrationInListingOrder) {
    ExtensionsScreen screen(services);
    EXPECT_FALSE(screen.isLoading());
    screen.reload();
    EXPECT_TRUE(screen.isLoading());
    EXPECT_FALSE(screen.canRefresh());
    EXPECT_TRUE(screen.records().empty());
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_TRUE(screen.canRefresh());
    EXPECT_EQ(screen.records(), listing());
    ASSERT_GE(screen.records().size(), 9u);
    // Both copies of Inkwell, each a record of its own.
    int inkwell = 0;
    for (const QLExtensionRecord& r : screen.records()) inkwell += r.bundleID == "app.inkwell.Inkwell.QuickLook";
    EXPECT_EQ(inkwell, 2);
    EXPECT_FALSE(screen.errorMessage());
}

TEST_F(ExtensionsScreenWorld, UseOnAnIgnoredExtensionThenUndoRestoresItAndDisablesUndo) {
    ExtensionsScreen screen(services);
    load(screen);
    EXPECT_FALSE(screen.canUndo());
    const QLExtensionRecord peek = *findRecord(screen.records(), "com.tarnwell.Peek.Preview");
    ASSERT_EQ(peek.state, QLRegistrationState::ignored);

    screen.applyElection(peek, Election::use);
    ASSERT_TRUE(changeDone(screen));
    ASSERT_FALSE(screen.errorMessage()) << *screen.errorMessage();
    ASSERT_TRUE(screen.undoSnapshot());
    EXPECT_EQ(screen.undoSnapshot()->states, (std::map<std::string, QLRegistrationState>{{peek.bundleID, QLRegistrationState::ignored}}));
    EXPECT_EQ(loadLastSnapshot(*services.defaults), screen.undoSnapshot());
    ASSERT_TRUE(loadFinished(screen));  // a change reloads: the list shows it
    EXPECT_EQ(findRecord(screen.records(), peek.bundleID)->state, QLRegistrationState::enabled);

    screen.undoLastRepair();
    ASSERT_TRUE(changeDone(screen));
    ASSERT_FALSE(screen.errorMessage()) << *screen.errorMessage();
    EXPECT_FALSE(screen.canUndo());
    EXPECT_FALSE(loadLastSnapshot(*services.defaults));
    ASSERT_TRUE(loadFinished(screen));  // an undo reloads: the list shows it
    EXPECT_EQ(findRecord(screen.records(), peek.bundleID)->state, QLRegistrationState::ignored);
    EXPECT_EQ(screen.records(), listing());
}

TEST_F(ExtensionsScreenWorld, AChangeThatCouldNotBeSavedSaysUndoLastsOnlyUntilQuitting) {
    // The defaults file's folder cannot be made: a plain file stands where it would go.
    const std::filesystem::path folder = std::filesystem::path(services.defaults->file()).parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    simtest::writeFile(folder.string(), "not a folder");
    ExtensionsScreen screen(services);
    load(screen);
    const QLExtensionRecord peek = *findRecord(screen.records(), "com.tarnwell.Peek.Preview");

    screen.applyElection(peek, Election::use);
    ASSERT_TRUE(changeDone(screen));
    // Refused first, and asked: applied anyway.
    ASSERT_TRUE(screen.withoutUndoReason());
    EXPECT_FALSE(screen.errorMessage());
    screen.answerWithoutUndo(true);
    EXPECT_FALSE(screen.withoutUndoReason());
    ASSERT_TRUE(changeDone(screen));
    EXPECT_TRUE(screen.canUndo()) << "in memory, for this run";
    ASSERT_TRUE(screen.errorMessage());
    EXPECT_NE(screen.errorMessage()->find("only until Tessamir quits"), std::string::npos) << *screen.errorMessage();
    // The change stands, so the list reloads and shows it.
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_EQ(findRecord(screen.records(), peek.bundleID)->state, QLRegistrationState::enabled);
}

TEST_F(ExtensionsScreenWorld, IgnoreThenCancelChangesAndStoresNothing) {
    ExtensionsScreen screen(services);
    load(screen);
    const std::vector<QLExtensionRecord> before = listing();
    const QLExtensionRecord lumen = *findRecord(screen.records(), "com.brightfold.Lumen.QuickLook");
    screen.requestIgnore(lumen);
    ASSERT_TRUE(screen.pendingIgnore());
    EXPECT_EQ(*screen.pendingIgnore(), lumen);
    screen.cancelIgnore();
    EXPECT_FALSE(screen.pendingIgnore());
    EXPECT_FALSE(screen.isLoading());
    EXPECT_EQ(listing(), before);
    EXPECT_FALSE(services.defaults->value(kLastRepairSnapshotKey));
    EXPECT_FALSE(screen.canUndo());
}

TEST_F(ExtensionsScreenWorld, IgnoreConfirmedIgnoresTheRecordTheRowShowed) {
    ExtensionsScreen screen(services);
    load(screen);
    const QLExtensionRecord lumen = *findRecord(screen.records(), "com.brightfold.Lumen.QuickLook");
    screen.requestIgnore(lumen);
    screen.confirmIgnore();
    ASSERT_TRUE(changeDone(screen));
    EXPECT_FALSE(screen.pendingIgnore());
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_EQ(findRecord(screen.records(), lumen.bundleID)->state, QLRegistrationState::ignored);
    EXPECT_EQ(screen.undoSnapshot()->states.at(lumen.bundleID), QLRegistrationState::enabled);
    // Confirming with nothing pending does nothing.
    screen.confirmIgnore();
    ASSERT_TRUE(changeDone(screen));
    EXPECT_FALSE(screen.isLoading());
}

TEST_F(ExtensionsScreenWorld, AFailingListingShowsTheEmptyListAndTheInventoryAlert) {
    injectFaults(world, {{"pluginkit", {}, 1, "pluginkit: the registry is unavailable\n"}});
    ExtensionsScreen screen(services);
    load(screen);
    EXPECT_TRUE(screen.records().empty());
    ASSERT_TRUE(screen.errorMessage());
    EXPECT_EQ(screen.errorMessage()->rfind("Couldn't read the Quick Look extension inventory: pluginkit: the registry is unavailable", 0), 0u)
        << *screen.errorMessage();
    screen.dismissError();
    EXPECT_FALSE(screen.errorMessage());
    EXPECT_TRUE(screen.records().empty());
}

TEST_F(ExtensionsScreenWorld, AFailingElectionNamesTheExtensionAndLeavesUndoAsItWas) {
    ExtensionsScreen screen(services);
    load(screen);
    ASSERT_TRUE(elect(screen, "com.panic.Nova.QuickLookPreviewExtension", Election::use));
    const std::optional<QLRepairSnapshot> earlier = screen.undoSnapshot();
    ASSERT_TRUE(earlier);

    const QLExtensionRecord tabula = *findRecord(screen.records(), "com.ledgerline.Tabula.QuickLookCSV");
    injectFaults(world, {{"pluginkit", {"-e", "default", "-i", tabula.bundleID}, 3, "pluginkit: permission denied\n"}});
    ASSERT_TRUE(screen.doneFeedback()) << "the earlier change said what it did";
    screen.applyElection(tabula, Election::byDefault);
    ASSERT_TRUE(changeDone(screen));
    ASSERT_TRUE(screen.errorMessage());
    EXPECT_EQ(screen.errorMessage()->rfind("Couldn't update com.ledgerline.Tabula.QuickLookCSV: pluginkit: permission denied", 0), 0u)
        << *screen.errorMessage();
    EXPECT_FALSE(screen.doneFeedback()) << "a failed change keeps its alert and says nothing else";
    EXPECT_EQ(screen.undoSnapshot(), earlier);
    EXPECT_EQ(loadLastSnapshot(*services.defaults), earlier);
    EXPECT_FALSE(screen.isLoading()) << "no reload after a failed change";
}

// The world's pluginkit is another world's, which can hang after doing its part; commands
// are stopped at 400 ms.
class ExtensionsScreenHungTools : public ExtensionsScreenWorld {
protected:
    void SetUp() override {
        ExtensionsScreenWorld::SetUp();
        pluginkitHangingAt("");
        services.repairTools = std::make_shared<RealRepairTools>(
            SystemRoot(world.root()),
            RunLimits{.timeLimit = std::chrono::milliseconds(400), .outputGrace = std::chrono::milliseconds(50),
                      .checkInterval = std::chrono::milliseconds(5)});
    }
    void pluginkitHangingAt(const std::string& firstArgument) {
        std::string body = "'" + registry.root() + "/usr/bin/pluginkit' \"$@\"\nstatus=$?\n";
        if (!firstArgument.empty()) body += "case \"$1\" in " + firstArgument + ") exec sleep 600;; esac\n";
        testing::writeScript(world.root() + "/usr/bin/pluginkit", body + "exit $status\n");
    }
    DemoWorld registry;
};

TEST_F(ExtensionsScreenHungTools, AnElectionStoppedAtItsLimitIsPartlyAppliedAndCanBeUndone) {
    ExtensionsScreen screen(services);
    load(screen);
    const std::vector<QLExtensionRecord> before = listing();
    const QLExtensionRecord inkwell = *findRecord(screen.records(), "app.inkwell.Inkwell.QuickLook");
    pluginkitHangingAt("-e");
    screen.applyElection(inkwell, Election::ignore);
    ASSERT_TRUE(changeDone(screen));
    ASSERT_TRUE(screen.errorMessage());
    EXPECT_EQ(*screen.errorMessage(), "Couldn't update app.inkwell.Inkwell.QuickLook: pluginkit did not finish within 400 ms "
                                      "and was stopped\nSome elections had already changed; undoing the last repair "
                                      "restores the earlier states.");
    EXPECT_TRUE(screen.canUndo());
    EXPECT_EQ(loadLastSnapshot(*services.defaults), screen.undoSnapshot());
    EXPECT_NE(listing(), before);

    pluginkitHangingAt("");
    screen.undoLastRepair();
    ASSERT_TRUE(changeDone(screen));
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_EQ(listing(), before);
    EXPECT_FALSE(screen.canUndo());
}

TEST_F(ExtensionsScreenHungTools, AKillallStoppedAtItsLimitIsToldAndTheChangeStands) {
    ExtensionsScreen screen(services);
    load(screen);
    const QLExtensionRecord peek = *findRecord(screen.records(), "com.tarnwell.Peek.Preview");
    testing::writeScript(world.root() + "/usr/bin/killall", "exec sleep 600\n");
    screen.applyElection(peek, Election::use);
    ASSERT_TRUE(changeDone(screen));
    const std::string told = "Quick Look may not have been restarted (killall did not finish within 400 ms and was "
                             "stopped), so previews may not show the change yet.";
    EXPECT_EQ(screen.errorMessage(), told);
    EXPECT_TRUE(screen.canUndo());
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_EQ(findRecord(screen.records(), peek.bundleID)->state, QLRegistrationState::enabled);

    screen.dismissError();
    screen.undoLastRepair();
    ASSERT_TRUE(changeDone(screen));
    EXPECT_EQ(screen.errorMessage(), told);
    EXPECT_FALSE(screen.canUndo());
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_EQ(findRecord(screen.records(), peek.bundleID)->state, QLRegistrationState::ignored);
}

TEST_F(ExtensionsScreenWorld, TwoChangesInARowAreUndoneNewestFirst) {
    ExtensionsScreen screen(services);
    load(screen);
    const QLExtensionRecord nova = *findRecord(screen.records(), "com.panic.Nova.QuickLookPreviewExtension");
    const QLExtensionRecord pixelry = *findRecord(screen.records(), "io.pixelry.Pixelry.PreviewExtension");
    ASSERT_TRUE(elect(screen, nova.bundleID, Election::use));
    ASSERT_TRUE(elect(screen, pixelry.bundleID, Election::byDefault));
    EXPECT_EQ(screen.undoSnapshot()->states.size(), 1u);
    screen.undoLastRepair();
    ASSERT_TRUE(changeDone(screen));
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_EQ(findRecord(screen.records(), pixelry.bundleID)->state, QLRegistrationState::ignored);
    EXPECT_EQ(findRecord(screen.records(), nova.bundleID)->state, QLRegistrationState::enabled);
    // The first change is the newest now, and is undone next.
    ASSERT_TRUE(screen.canUndo());
    screen.undoLastRepair();
    ASSERT_TRUE(changeDone(screen));
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_EQ(findRecord(screen.records(), nova.bundleID)->state, nova.state);
    EXPECT_FALSE(screen.canUndo());
}

// What pluginkit refuses the undo names and passes over, in the same words as the command
// line; the undo is spent.
TEST_F(ExtensionsScreenWorld, AnUndoPluginkitRefusesNamesWhatItCouldNotRestoreAndIsSpent) {
    ExtensionsScreen screen(services);
    load(screen);
    const QLExtensionRecord peek = *findRecord(screen.records(), "com.tarnwell.Peek.Preview");
    ASSERT_TRUE(elect(screen, peek.bundleID, Election::use));
    const std::optional<QLRepairSnapshot> snapshot = screen.undoSnapshot();
    injectFaults(world, {{"pluginkit", {"-e", "ignore", "-i", peek.bundleID}, 2, "pluginkit: busy\n"}});
    screen.undoLastRepair();
    ASSERT_TRUE(changeDone(screen));
    ASSERT_TRUE(screen.errorMessage());
    EXPECT_EQ(*screen.errorMessage(), "The election of " + peek.bundleID + " could not be restored (pluginkit: busy).");
    EXPECT_FALSE(screen.undoSnapshot());
    EXPECT_EQ(loadLastSnapshot(*services.defaults), std::nullopt);
    EXPECT_TRUE(snapshot.has_value());
}

class ExtensionsScreenLoads : public DialogSeams {
protected:
    std::shared_ptr<GatedListing> listing = std::make_shared<GatedListing>(std::vector<std::string>{
        listingLine('-', "com.example.first", "1", "/Applications/A.app/Contents/PlugIns/A.appex"),
        listingLine('+', "com.example.second", "2", "/Applications/B.app/Contents/PlugIns/B.appex"),
        listingLine(' ', "com.example.third", "3", "/Applications/C.app/Contents/PlugIns/C.appex"),
    });
    simtest::TempDir dir;
    Services services = [this] {
        Services s = hostServices(SystemRoot(dir.path()), quickProbe());
        s.pluginkit = listing;
        return s;
    }();
};

TEST_F(ExtensionsScreenLoads, RefreshStaysDisabledUntilTheLoadsResultIsApplied) {
    ExtensionsScreen screen(services);
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return listing->calls() == 1; }));
    EXPECT_FALSE(screen.canRefresh());
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(screen.canRefresh());
    listing->release(0);
    ASSERT_TRUE(loadFinished(screen));
    EXPECT_TRUE(screen.canRefresh());
    ASSERT_EQ(screen.records().size(), 1u);
    EXPECT_EQ(screen.records()[0].bundleID, "com.example.first");
}

TEST_F(ExtensionsScreenLoads, OnlyTheMostRecentlyStartedLoadDecidesTheList) {
    ExtensionsScreen screen(services);
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return listing->calls() == 1; }));
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return listing->calls() == 2; }));
    // The older load finishes first: the list does not change and the screen still loads.
    listing->release(0);
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(screen.isLoading());
    EXPECT_TRUE(screen.records().empty());
    listing->release(1);
    ASSERT_TRUE(loadFinished(screen));
    ASSERT_EQ(screen.records().size(), 1u);
    EXPECT_EQ(screen.records()[0].bundleID, "com.example.second");

    // The newer load finishes first: the older one's late answer is dropped.
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return listing->calls() == 3; }));
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return listing->calls() == 4; }));
    listing->release(3);
    ASSERT_TRUE(loadFinished(screen));
    listing->release(2);
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(screen.isLoading());
    EXPECT_EQ(screen.records()[0].bundleID, "com.example.third");
}

}  // namespace
}  // namespace tessamir
