#include "system/repair/Unregister.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "system/process/ProcessRunner.h"
#include "system/repair/UnregisterText.h"
#include "tests/support/TempDir.h"
#include "tests/system/RecordingRepairTools.h"
#include "tests/support/SavedSnapshot.h"
#include "platform/UserDefaultsFile.h"

namespace tessamir {
namespace {

using testing::addRegistrationCommand;
using testing::electionCommand;
using testing::kCacheResetCommand;
using testing::kKillallCommand;
using testing::RecordingRepairTools;
using testing::removeRegistrationCommand;
using testing::TempDir;
using testing::ToolCommand;

constexpr auto enabled = QLRegistrationState::enabled;
constexpr auto ignored = QLRegistrationState::ignored;
constexpr auto unmarked = QLRegistrationState::unmarked;

constexpr double kPinnedTime = 786'000'000.5;
double pinnedClock() { return kPinnedTime; }

const std::string kStalePath =
    "/Users/me/Library/Developer/Xcode/DerivedData/Kit-abc/Build/Products/Debug/Kit.app/Contents/PlugIns/KitPreview.appex";
const std::string kInstalledPath = "/Applications/Kit.app/Contents/PlugIns/KitPreview.appex";

QLExtensionRecord record(std::string id, QLRegistrationState state, std::optional<std::string> path) {
    return QLExtensionRecord{std::move(id), state, std::string("1.0"), std::move(path)};
}

class UnregisterTest : public ::testing::Test {
protected:
    // What an earlier repair left for undo.
    QLRepairSnapshot storeEarlierSnapshot() {
        const QLRepairSnapshot earlier{12.5, {{"com.example.earlier", ignored}}};
        saveLastSnapshot(defaults, earlier);
        return earlier;
    }

    TempDir dir;
    UserDefaultsFile defaults{dir.file("com.halverin.Tessamir.plist")};
    RecordingRepairTools tools;
};

// --- the removal ---

struct UnregisterCase {
    const char* name;
    QLExtensionRecord registration;
    std::vector<QLExtensionRecord> listing;
    int failingRemoval;  // 0: none
    // Expected:
    std::vector<ToolCommand> commands;
    std::optional<QLRepairSnapshot> stored;  // nothing: the earlier snapshot stays
    std::optional<std::string> failure;
};
void PrintTo(const UnregisterCase& c, std::ostream* os) { *os << c.name; }

const QLExtensionRecord kStale = record("dev.kit.Preview", unmarked, kStalePath);
const QLExtensionRecord kInstalled = record("dev.kit.Preview", enabled, kInstalledPath);
const Error kToolFailure{"RepairApplicator", 1, "pluginkit: no plug-in registered at '" + kStalePath + "'\n"};

const UnregisterCase kCases[] = {
    {"RemovesRestartsAndStoresThePathWithTheState",
     kStale,
     {record("com.other", ignored, "/Applications/O.app"), kStale},
     0,
     {removeRegistrationCommand(kStalePath), kKillallCommand, kCacheResetCommand},
     QLRepairSnapshot{kPinnedTime, {{"dev.kit.Preview", unmarked}}, {kStalePath}},
     std::nullopt},
    // The stale copy is listed without a mark beside the installed copy that shows the
    // identifier's election: the election is what undo must put back.
    {"TheIdentifiersElectionIsRecordedFromAnyCopy",
     kStale,
     {kInstalled, kStale},
     0,
     {removeRegistrationCommand(kStalePath), kKillallCommand, kCacheResetCommand},
     QLRepairSnapshot{kPinnedTime, {{"dev.kit.Preview", enabled}}, {kStalePath}},
     std::nullopt},
    {"AFailedRemovalChangesNothingAndKeepsTheEarlierUndo",
     kStale,
     {kStale},
     1,
     {removeRegistrationCommand(kStalePath)},
     std::nullopt,
     kToolFailure.description},
    {"NoPathRunsNothing", record("dev.kit.Preview", unmarked, std::nullopt), {}, 0, {}, std::nullopt,
     std::string(kNoPathToUnregister)},
    {"APathTheToolWouldReadAsAnOptionRunsNothing", record("dev.kit.Preview", unmarked, "-a"), {}, 0, {}, std::nullopt,
     notAbsoluteBundlePathMessage("-a")},
    {"MacOSsOwnExtensionRunsNothing",
     record("com.apple.qlfilters", enabled, "/System/Library/Frameworks/QuickLookUI.framework/PlugIns/InternalFiltersXPC.appex"),
     {}, 0, {}, std::nullopt,
     "/System/Library/Frameworks/QuickLookUI.framework/PlugIns/InternalFiltersXPC.appex belongs to macOS and is not removed."},
};

class UnregisterCaseTest : public UnregisterTest, public ::testing::WithParamInterface<UnregisterCase> {};

TEST_P(UnregisterCaseTest, RemovesOrFailsLosingNothing) {
    const UnregisterCase& c = GetParam();
    const QLRepairSnapshot earlier = storeEarlierSnapshot();
    if (c.failingRemoval) tools.failRegistration(c.failingRemoval, kToolFailure);

    const RepairOutcome outcome = applyUnregister(c.registration, c.listing, tools, defaults, pinnedClock);

    EXPECT_EQ(tools.commands, c.commands);
    EXPECT_EQ(loadLastSnapshot(defaults), c.stored.value_or(earlier));
    if (c.failure) {
        ASSERT_FALSE(outcome.succeeded());
        EXPECT_EQ(outcome.failure->description, *c.failure);
        EXPECT_FALSE(outcome.partiallyApplied);
        EXPECT_EQ(outcome.undoSnapshot, std::nullopt);
    } else {
        ASSERT_TRUE(outcome.succeeded()) << outcome.failure->description;
        EXPECT_EQ(outcome.undoSnapshot, c.stored);
        EXPECT_TRUE(outcome.snapshotStored);
    }
}

INSTANTIATE_TEST_SUITE_P(Unregister, UnregisterCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The snapshot is in the store before the tool runs, as with every repair.
TEST_F(UnregisterTest, TheSnapshotIsStoredBeforeTheRemoval) {
    std::optional<QLRepairSnapshot> storedMeanwhile;
    struct Watching final : RepairTools {
        RecordingRepairTools& inner;
        UserDefaults& defaults;
        std::optional<QLRepairSnapshot>& seen;
        Watching(RecordingRepairTools& i, UserDefaults& d, std::optional<QLRepairSnapshot>& s) : inner(i), defaults(d), seen(s) {}
        Expected<void> setElection(Election e, const std::string& id) override { return inner.setElection(e, id); }
        Expected<void> removeRegistration(const std::string& path) override {
            seen = loadLastSnapshot(defaults);
            return inner.removeRegistration(path);
        }
        Expected<void> addRegistration(const std::string& path) override { return inner.addRegistration(path); }
        std::optional<Error> restartQuickLook() override { return inner.restartQuickLook(); }
    } watching(tools, defaults, storedMeanwhile);
    const RepairOutcome outcome = applyUnregister(kStale, {kStale}, watching, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(storedMeanwhile, outcome.undoSnapshot);
}

// --- the undo ---

TEST_F(UnregisterTest, UndoAddsTheRegistrationsBackBeforeItRestoresTheStates) {
    const QLRepairSnapshot snapshot{kPinnedTime, {{"dev.kit.Preview", ignored}}, {kStalePath, "/Users/me/Old.appex"}};
    saveLastSnapshot(defaults, snapshot);
    ASSERT_TRUE(undoRepair(snapshot, tools, defaults).hasValue());
    EXPECT_EQ(tools.commands,
              (std::vector<ToolCommand>{addRegistrationCommand(kStalePath), addRegistrationCommand("/Users/me/Old.appex"),
                                        electionCommand("ignore", "dev.kit.Preview"), kKillallCommand,
                                        kCacheResetCommand}));
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
}

// The copy was deleted after its registration was removed: the undo says which path it
// could not add back, changes no election, and the snapshot stays for another try.
TEST_F(UnregisterTest, UndoOfAPathThatNoLongerExistsNamesItAndStillRestoresTheElection) {
    const QLRepairSnapshot snapshot{kPinnedTime, {{"dev.kit.Preview", enabled}}, {kStalePath}};
    saveLastSnapshot(defaults, snapshot);
    const std::string refusal = "pluginkit: cannot add " + kStalePath + ": no plug-in bundle there\n";
    tools.failRegistration(1, Error{"RepairApplicator", 1, refusal});

    const Expected<UndoDone> undone = undoRepair(snapshot, tools, defaults);

    ASSERT_TRUE(undone.hasValue());
    EXPECT_EQ(undone->skipped, (std::vector<UndoSkip>{{true, kStalePath, UndoSkip::Reason::toolFailed, refusal}}));
    EXPECT_EQ(tools.commands, (std::vector<ToolCommand>{addRegistrationCommand(kStalePath),
                                                        electionCommand("use", "dev.kit.Preview"), kKillallCommand,
                                                        kCacheResetCommand}));
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
}

// A tool that cannot be started says nothing of the copy: the undo ends and stays.
TEST_F(UnregisterTest, UndoWhosePluginkitCannotBeStartedKeepsTheSnapshot) {
    const QLRepairSnapshot snapshot{kPinnedTime, {{"dev.kit.Preview", enabled}}, {kStalePath}};
    saveLastSnapshot(defaults, snapshot);
    tools.failRegistration(1, Error{kLaunchErrorDomain, ENOENT, "Couldn't launch /usr/bin/pluginkit: No such file"});
    const Expected<UndoDone> undone = undoRepair(snapshot, tools, defaults);
    ASSERT_FALSE(undone.hasValue());
    EXPECT_EQ(undone.error().description, "the registration of " + kStalePath +
                                              " could not be added back: Couldn't launch /usr/bin/pluginkit: No such file");
    EXPECT_EQ(loadLastSnapshot(defaults), snapshot);
}

TEST_F(UnregisterTest, UndoOfASnapshotWithoutRegistrationsAddsNothing) {
    const QLRepairSnapshot snapshot{kPinnedTime, {{"dev.kit.Preview", unmarked}}};
    ASSERT_TRUE(undoRepair(snapshot, tools, defaults).hasValue());
    EXPECT_EQ(tools.commands, (std::vector<ToolCommand>{electionCommand("default", "dev.kit.Preview"), kKillallCommand,
                                                        kCacheResetCommand}));
}

// --- finding the registration, and its folder ---

TEST(RegistrationAtPathTest, MatchesTheListedPathExactly) {
    const std::vector<QLExtensionRecord> listing = {record("a", enabled, std::nullopt), record("b", enabled, kInstalledPath),
                                                    record("c", ignored, kStalePath), record("d", unmarked, kStalePath)};
    EXPECT_EQ(registrationAtPath(listing, kStalePath), listing[2]);
    EXPECT_EQ(registrationAtPath(listing, kInstalledPath), listing[1]);
    for (const std::string& other : {kStalePath + "/", std::string(""), std::string("/applications/Kit.app/Contents/PlugIns/KitPreview.appex")})
        EXPECT_EQ(registrationAtPath(listing, other), std::nullopt) << other;
}

TEST(ContainingFolderURLTest, IsTheFileURLOfTheFolderHoldingTheBundle) {
    struct Case {
        std::string root;
        std::string path;
        std::string url;
    };
    const Case cases[] = {
        {"/", kInstalledPath, "file:///Applications/Kit.app/Contents/PlugIns"},
        {"/tmp/world", kInstalledPath, "file:///tmp/world/Applications/Kit.app/Contents/PlugIns"},
        {"/", "/Applications/Highland 2.app/Contents/PlugIns/Q.appex", "file:///Applications/Highland%202.app/Contents/PlugIns"},
        {"/", "/Users/me/A #1?%&+/X.appex", "file:///Users/me/A%20%231%3F%25%26%2B"},
        {"/", "/Users/Ren\xc3\xa9/Downloads/X.app/Contents/PlugIns/X.appex/", "file:///Users/Ren%C3%A9/Downloads/X.app/Contents/PlugIns"},
        {"/", "/X.appex", "file:///"},
    };
    for (const Case& c : cases) EXPECT_EQ(containingFolderURL(SystemRoot(c.root), c.path), c.url) << c.path;
}

}  // namespace
}  // namespace tessamir
