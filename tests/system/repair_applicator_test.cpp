#include "system/repair/RepairApplicator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/process/ProcessRunner.h"
#include "system/repair/RepairMessages.h"
#include "system/repair/StoreNotices.h"
#include "tests/system/ProcessTestSupport.h"
#include "tests/system/RecordingRepairTools.h"
#include "tests/support/SavedSnapshot.h"
#include "platform/UserDefaultsFile.h"

namespace tessamir {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::RecordingRepairTools;
using Invocation = std::vector<std::string>;  // a tool's name followed by its arguments

constexpr char kFieldSeparator = '\x1f';

const Invocation kKillall{"killall", "quicklookd", "QuickLookUIService"};
const Invocation kCacheReset{"qlmanage", "-r", "cache"};

Invocation election(const std::string& word, const std::string& id) { return {"pluginkit", "-e", word, "-i", id}; }
Invocation ignore(const std::string& id) { return election("ignore", id); }
Invocation use(const std::string& id) { return election("use", id); }

std::vector<Invocation> sorted(std::vector<Invocation> invocations) {
    std::sort(invocations.begin(), invocations.end());
    return invocations;
}

std::vector<Invocation> readInvocations(const std::string& logFile) {
    std::vector<Invocation> runs;
    const std::string text = readFile(logFile);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        Invocation run;
        std::size_t field = start;
        while (true) {
            const std::size_t sep = text.find(kFieldSeparator, field);
            if (sep == std::string::npos || sep > end) {
                run.push_back(text.substr(field, end - field));
                break;
            }
            run.push_back(text.substr(field, sep - field));
            field = sep + 1;
        }
        runs.push_back(std::move(run));
        start = end + 1;
    }
    return runs;
}

QLExtensionRecord record(std::string id, QLRegistrationState state) {
    QLExtensionRecord r;
    r.bundleID = std::move(id);
    r.state = state;
    r.path = "/Applications/X.app/Contents/PlugIns/" + r.bundleID + ".appex";
    return r;
}

constexpr auto enabled = QLRegistrationState::enabled;
constexpr auto ignored = QLRegistrationState::ignored;
constexpr auto unmarked = QLRegistrationState::unmarked;

constexpr double kPinnedTime = 786'000'000.123456789;
double pinnedClock() { return kPinnedTime; }

PreferPlan plan(QLExtensionRecord chosen, std::vector<QLExtensionRecord> peers) {
    return PreferPlan{std::move(chosen), std::move(peers)};
}

// The repair seam is a recording fake (fake), or the real tools (real) on a system root whose
// usr/bin holds small shell scripts standing in for pluginkit, killall and qlmanage. Each
// script appends its name and arguments to one shared log and exits 0, unless the test gives
// it a status and a message (optionally only when its last argument is a given text). The
// user defaults are a real domain file in the same folder.
class RepairApplicatorTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        std::filesystem::create_directories(dir.file("usr/bin"));
        std::filesystem::create_directories(dir.file("control"));
        for (const char* tool : {"pluginkit", "killall", "qlmanage"}) installTool(tool);
    }

    void installTool(const std::string& name) {
        const std::string control = dir.file("control/" + name);
        const std::string script = dir.file("usr/bin/" + name);
        std::ostringstream body;
        body << "{ printf '%s' '" << name << "'; for a in \"$@\"; do printf '\\037%s' \"$a\"; done;"
             << " printf '\\n'; } >> '" << logFile << "'\n"
             << "ctl='" << control << "'\n"
             << "last=; for a in \"$@\"; do last=$a; done\n"
             << "if [ -f \"$ctl.only\" ] && [ \"$last\" != \"$(cat \"$ctl.only\")\" ]; then exit 0; fi\n"
             << "if [ -f \"$ctl.hang\" ]; then exec sleep 30; fi\n"
             << "if [ -f \"$ctl.stderr\" ]; then cat \"$ctl.stderr\" >&2; fi\n"
             << "if [ -f \"$ctl.status\" ]; then exit \"$(cat \"$ctl.status\")\"; fi\n"
             << "exit 0\n";
        testing::writeScript(script, body.str());
    }

    // The tool exits with status, printing message on standard error; only for the
    // argument onlyFor when it is given.
    void failTool(const std::string& name, int status, const std::string& message,
                  const std::optional<std::string>& onlyFor = std::nullopt) {
        const std::string control = dir.file("control/" + name);
        std::ofstream(control + ".status") << status;
        std::ofstream(control + ".stderr", std::ios::binary) << message;
        if (onlyFor) std::ofstream(control + ".only", std::ios::binary) << *onlyFor;
    }

    // The tool does its part (it is logged, as if it took effect), then never ends; only for
    // the argument onlyFor when it is given.
    void hangTool(const std::string& name, const std::optional<std::string>& onlyFor = std::nullopt) {
        const std::string control = dir.file("control/" + name);
        std::ofstream(control + ".hang") << "";
        if (onlyFor) std::ofstream(control + ".only", std::ios::binary) << *onlyFor;
    }

    void removeTool(const std::string& name) { std::filesystem::remove(dir.file("usr/bin/" + name)); }

    std::vector<Invocation> runs() const { return readInvocations(logFile); }
    std::string storedBytes() const { return readFile(defaultsFile); }

    // A snapshot already in the store, as an earlier repair leaves it.
    QLRepairSnapshot storeEarlierSnapshot() {
        QLRepairSnapshot earlier;
        earlier.createdAt = 12.5;
        earlier.states = {{"com.example.earlier", ignored}};
        saveLastSnapshot(defaults, earlier);
        EXPECT_EQ(loadLastSnapshot(defaults), earlier);
        return earlier;
    }

    TempDir dir;
    std::string logFile = dir.file("tools.log");
    std::string defaultsFile = dir.file("com.halverin.Tessamir.plist");
    SystemRoot root{dir.path()};
    UserDefaultsFile defaults{defaultsFile};
    RecordingRepairTools fake;
    RealRepairTools real{root};
    // Tools that hang meet this limit soon.
    RealRepairTools hasty{root, RunLimits{.timeLimit = std::chrono::milliseconds(400), .outputGrace = std::chrono::milliseconds(50),
                                          .checkInterval = std::chrono::milliseconds(5)}};
};

// --- applyPrefer ---

const QLExtensionRecord kChosen = record("com.example.chosen", unmarked);
const std::vector<QLExtensionRecord> kPeers = {record("com.example.first", enabled),
                                               record("com.example.second", unmarked),
                                               record("com.example.third", ignored)};
const PreferPlan kPlan = plan(kChosen, kPeers);
std::vector<QLExtensionRecord> allOf() {
    std::vector<QLExtensionRecord> all = kPeers;
    all.insert(all.begin() + 1, kChosen);
    all.push_back(record("com.example.bystander", enabled));
    return all;
}
const QLRepairSnapshot kPreferSnapshot{kPinnedTime, {{"com.example.chosen", unmarked},
                                                     {"com.example.first", enabled},
                                                     {"com.example.second", unmarked},
                                                     {"com.example.third", ignored}}};
const std::vector<Invocation> kPreferElections{ignore("com.example.first"), ignore("com.example.second"),
                                               ignore("com.example.third"), use("com.example.chosen")};

TEST_F(RepairApplicatorTest, PreferIgnoresPeersInOrderThenElectsRestartsAndStores) {
    storeEarlierSnapshot();
    const RepairOutcome outcome = applyPrefer(kPlan, allOf(), fake, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded()) << outcome.failure->description;
    EXPECT_FALSE(outcome.partiallyApplied);
    EXPECT_EQ(outcome.undoSnapshot, kPreferSnapshot);
    EXPECT_TRUE(outcome.snapshotStored);
    EXPECT_EQ(outcome.storeProblem, std::nullopt);

    std::vector<Invocation> expected = kPreferElections;
    expected.insert(expected.end(), {kKillall, kCacheReset});
    EXPECT_EQ(fake.commands, expected);
    EXPECT_EQ(loadLastSnapshot(defaults), kPreferSnapshot);
}

// A chosen one whose election the organisation keeps is left as it is: only its peers change,
// and the undo still records it.
TEST_F(RepairApplicatorTest, APreferThatKeepsTheChosenOnesElectionOnlyIgnoresItsPeers) {
    PreferPlan kept = kPlan;
    kept.electsChosen = false;
    const RepairOutcome outcome = applyPrefer(kept, allOf(), fake, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded()) << outcome.failure->description;
    std::vector<Invocation> expected(kPreferElections.begin(), kPreferElections.end() - 1);
    expected.insert(expected.end(), {kKillall, kCacheReset});
    EXPECT_EQ(fake.commands, expected);
    EXPECT_EQ(outcome.undoSnapshot, kPreferSnapshot);
}

// Before the first election the new snapshot is in the store and every other key stays.
TEST_F(RepairApplicatorTest, SnapshotIsStoredBeforeTheFirstElectionKeepingOtherKeys) {
    storeEarlierSnapshot();
    ASSERT_TRUE(defaults.setValue("com.example.foreign", PropertyList(std::string("kept"))).hasValue());
    std::vector<std::optional<QLRepairSnapshot>> storedAtEachElection;
    fake.duringElection = [&](Election, const std::string&) {
        storedAtEachElection.push_back(loadLastSnapshot(defaults));
    };
    const RepairOutcome outcome = applyPrefer(kPlan, allOf(), fake, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(storedAtEachElection, std::vector<std::optional<QLRepairSnapshot>>(4, kPreferSnapshot));
    EXPECT_EQ(defaults.value("com.example.foreign"), PropertyList(std::string("kept")));
}

struct PreferFailure {
    const char* name;
    int failingElection;  // 1-3: a peer, 4: the chosen one
    Error error;
};
void PrintTo(const PreferFailure& c, std::ostream* os) { *os << c.name; }

const PreferFailure kPreferFailures[] = {
    {"AtFirstPeer", 1, {"RepairApplicator", 1, "pluginkit: no such plug-in\n"}},
    {"AtSecondPeer", 2, {"RepairApplicator", 3, ""}},
    {"AtThirdPeer", 3, {"POSIX", 2, "Couldn't launch /usr/bin/pluginkit: No such file or directory"}},
    {"AtChosen", 4, {"RepairApplicator", -1, "pluginkit: permission denied\n"}},
};

class PreferFailureTest : public RepairApplicatorTest, public ::testing::WithParamInterface<PreferFailure> {};

TEST_P(PreferFailureTest, StopsAtTheFailureWithItsErrorSkipsRestartAndLeavesAnUndoableStore) {
    const PreferFailure& c = GetParam();
    const QLRepairSnapshot earlier = storeEarlierSnapshot();
    const std::string storedBefore = storedBytes();
    fake.failElection(c.failingElection, c.error);

    const RepairOutcome outcome = applyPrefer(kPlan, allOf(), fake, defaults, pinnedClock);
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure, c.error);

    // Elections before the failure stay made; nothing after it runs, the restart neither.
    EXPECT_EQ(fake.commands,
              std::vector<Invocation>(kPreferElections.begin(), kPreferElections.begin() + c.failingElection));
    if (c.failingElection == 1) {
        // Nothing changed: the earlier repair stays the one to undo.
        EXPECT_FALSE(outcome.partiallyApplied);
        EXPECT_EQ(outcome.undoSnapshot, std::nullopt);
        EXPECT_FALSE(outcome.snapshotStored);
        EXPECT_EQ(loadLastSnapshot(defaults), earlier);
        EXPECT_EQ(storedBytes(), storedBefore);
    } else {
        EXPECT_TRUE(outcome.partiallyApplied);
        EXPECT_EQ(outcome.undoSnapshot, kPreferSnapshot);
        EXPECT_TRUE(outcome.snapshotStored);
        EXPECT_EQ(loadLastSnapshot(defaults), kPreferSnapshot);
    }
}

INSTANTIATE_TEST_SUITE_P(Elections, PreferFailureTest, ::testing::ValuesIn(kPreferFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepairApplicatorTest, AFirstElectionFailingWithNothingStoredBeforeLeavesNothingStored) {
    fake.failElection(1, Error{"RepairApplicator", 1, "pluginkit: no\n"});
    EXPECT_FALSE(applyPrefer(kPlan, allOf(), fake, defaults, pinnedClock).succeeded());
    EXPECT_EQ(defaults.value(kLastRepairSnapshotKey), std::nullopt);
    fake.failElection(2, Error{"RepairApplicator", 1, "pluginkit: no\n"});
    EXPECT_FALSE(applyElection(kChosen, Election::use, fake, defaults, pinnedClock).succeeded());
    EXPECT_EQ(defaults.value(kLastRepairSnapshotKey), std::nullopt);
}

// Another process (the application beside the command line) stores its repair while the first
// election fails: that one is newer and stays.
TEST_F(RepairApplicatorTest, AFirstElectionFailingKeepsASnapshotStoredMeanwhile) {
    storeEarlierSnapshot();
    const QLRepairSnapshot newer{99.75, {{"com.example.newer", enabled}}};
    fake.duringElection = [&](Election, const std::string&) { saveLastSnapshot(defaults, newer); };
    fake.failElection(1, Error{"RepairApplicator", 1, "pluginkit: no\n"});
    EXPECT_FALSE(applyPrefer(kPlan, allOf(), fake, defaults, pinnedClock).succeeded());
    EXPECT_EQ(loadLastSnapshot(defaults), newer);
}

struct SnapshotCase {
    const char* name;
    QLExtensionRecord chosen;
    std::vector<QLExtensionRecord> peers;
    std::vector<QLExtensionRecord> all;
    std::map<std::string, QLRegistrationState> states;
    std::vector<Invocation> elections;
};
void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << c.name; }

const SnapshotCase kSnapshotCases[] = {
    {"StateFromTheFullListWhenListed",
     record("c", unmarked), {record("p", unmarked)}, {record("p", enabled), record("c", ignored)},
     {{"c", ignored}, {"p", enabled}}, {ignore("p"), use("c")}},
    {"LaterOfTwoListedCopiesWins",
     record("c", unmarked), {record("p", unmarked)},
     {record("p", enabled), record("c", unmarked), record("p", ignored), record("c", enabled)},
     {{"c", enabled}, {"p", ignored}}, {ignore("p"), use("c")}},
    // A copy listed without a mark (superseded) keeps the election another copy shows.
    {"UnmarkedCopyKeepsTheElectionOfAnEarlierCopy",
     record("c", unmarked), {record("p", unmarked), record("q", unmarked)},
     {record("p", enabled), record("c", ignored), record("p", unmarked), record("c", unmarked), record("q", unmarked),
      record("q", unmarked)},
     {{"c", ignored}, {"p", enabled}, {"q", unmarked}}, {ignore("p"), ignore("q"), use("c")}},
    {"OwnStateWhenNotListed",
     record("c", enabled), {record("p", ignored), record("q", unmarked)}, {record("q", enabled)},
     {{"c", enabled}, {"p", ignored}, {"q", enabled}}, {ignore("p"), ignore("q"), use("c")}},
    {"NoPeersRecordsTheChosenAlone",
     record("c", ignored), {}, {record("x", enabled)}, {{"c", ignored}}, {use("c")}},
    // Peers are taken as confirmed: a repeated one is ignored again, and a peer carrying the
    // chosen identifier is ignored before the chosen one is elected; the chosen record's own
    // state is the one recorded for it.
    {"PeersTakenAsGiven",
     record("c", enabled), {record("p", enabled), record("c", ignored), record("p", unmarked)}, {},
     {{"c", enabled}, {"p", enabled}}, {ignore("p"), ignore("c"), ignore("p"), use("c")}},
};

class PreferSnapshotTest : public RepairApplicatorTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(PreferSnapshotTest, RecordsTheStatesBeforeTheRepair) {
    const SnapshotCase& c = GetParam();
    const RepairOutcome outcome = applyPrefer(plan(c.chosen, c.peers), c.all, fake, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded()) << outcome.failure->description;
    ASSERT_TRUE(outcome.undoSnapshot.has_value());
    EXPECT_EQ(outcome.undoSnapshot->states, c.states);
    std::vector<Invocation> expected = c.elections;
    expected.push_back(kKillall);
    expected.push_back(kCacheReset);
    EXPECT_EQ(fake.commands, expected);
    EXPECT_EQ(loadLastSnapshot(defaults), outcome.undoSnapshot);
}

INSTANTIATE_TEST_SUITE_P(Rules, PreferSnapshotTest, ::testing::ValuesIn(kSnapshotCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepairApplicatorTest, SnapshotTimeIsTakenBeforeAnyElection) {
    std::optional<std::size_t> commandsWhenTimed;
    const Clock clock = [&] {
        commandsWhenTimed = fake.commands.size();
        return 42.75;
    };
    const RepairOutcome preferred = applyPrefer(kPlan, allOf(), fake, defaults, clock);
    ASSERT_TRUE(preferred.undoSnapshot.has_value());
    EXPECT_EQ(preferred.undoSnapshot->createdAt, 42.75);
    EXPECT_EQ(commandsWhenTimed, 0u);

    const std::size_t before = fake.commands.size();
    const RepairOutcome elected = applyElection(kChosen, Election::byDefault, fake, defaults, clock);
    ASSERT_TRUE(elected.undoSnapshot.has_value());
    EXPECT_EQ(elected.undoSnapshot->createdAt, 42.75);
    EXPECT_EQ(commandsWhenTimed, before);
}

// --- applyElection ---

TEST_F(RepairApplicatorTest, ElectionGivesTheWordRestartsAndStoresTheStateAsPassed) {
    const struct {
        Election election;
        const char* word;
        QLRegistrationState state;
    } cases[] = {{Election::use, "use", ignored}, {Election::byDefault, "default", enabled},
                 {Election::ignore, "ignore", unmarked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        fake.commands.clear();
        const QLExtensionRecord registration = record("com.example.one", c.state);
        const RepairOutcome outcome = applyElection(registration, c.election, fake, defaults, pinnedClock);
        ASSERT_TRUE(outcome.succeeded()) << outcome.failure->description;
        const QLRepairSnapshot expected{kPinnedTime, {{"com.example.one", c.state}}};
        EXPECT_EQ(outcome.undoSnapshot, expected);
        EXPECT_TRUE(outcome.snapshotStored);
        EXPECT_EQ(fake.commands, (std::vector<Invocation>{election(c.word, "com.example.one"), kKillall, kCacheReset}));
        EXPECT_EQ(loadLastSnapshot(defaults), expected);
    }
}

TEST_F(RepairApplicatorTest, FailedElectionChangesNothingElse) {
    storeEarlierSnapshot();
    const std::string storedBefore = storedBytes();
    const Error failure{"RepairApplicator", 64, "pluginkit: usage\n"};
    fake.failElection(1, failure);

    const RepairOutcome outcome = applyElection(record("com.example.one", enabled), Election::ignore, fake, defaults, pinnedClock);
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure, failure);
    EXPECT_FALSE(outcome.partiallyApplied);
    EXPECT_EQ(outcome.undoSnapshot, std::nullopt);
    EXPECT_EQ(fake.commands, (std::vector<Invocation>{ignore("com.example.one")}));
    EXPECT_EQ(storedBytes(), storedBefore);
}

// --- a store that cannot be written ---

TEST_F(RepairApplicatorTest, AStoreThatCannotBeWrittenRefusesTheRepairUnlessItIsForcedAndSaysWhy) {
    std::filesystem::create_directories(defaultsFile);  // a folder where the file belongs
    for (const bool prefer : {false, true}) {
        SCOPED_TRACE(prefer);
        const RepairOutcome refused = prefer ? applyPrefer(kPlan, allOf(), fake, defaults, pinnedClock)
                                             : applyElection(kChosen, Election::use, fake, defaults, pinnedClock);
        EXPECT_FALSE(refused.succeeded());
        EXPECT_TRUE(refused.refusedWithoutUndo);
        EXPECT_FALSE(refused.partiallyApplied);
        EXPECT_FALSE(refused.undoSnapshot);
        ASSERT_TRUE(refused.storeProblem.has_value());
        EXPECT_EQ(refused.failure->description, undoNotSavedMessage(*refused.storeProblem));
        EXPECT_TRUE(fake.commands.empty()) << "nothing ran";
    }

    RepairHooks forced;
    forced.withoutUndo = true;
    const RepairOutcome elected = applyElection(kChosen, Election::use, fake, defaults, pinnedClock, forced);
    EXPECT_TRUE(elected.succeeded());
    EXPECT_EQ(elected.undoSnapshot, (QLRepairSnapshot{kPinnedTime, {{"com.example.chosen", unmarked}}}));
    EXPECT_FALSE(elected.snapshotStored);
    ASSERT_TRUE(elected.storeProblem.has_value());
    EXPECT_NE(elected.storeProblem->find(defaultsFile), std::string::npos) << *elected.storeProblem;

    // Failing half-way, the front ends still get the snapshot to undo in memory.
    fake.failElection(3, Error{"RepairApplicator", 1, "pluginkit: no\n"});
    const RepairOutcome preferred = applyPrefer(kPlan, allOf(), fake, defaults, pinnedClock, forced);
    EXPECT_TRUE(preferred.partiallyApplied);
    EXPECT_FALSE(preferred.refusedWithoutUndo);
    EXPECT_EQ(preferred.undoSnapshot, kPreferSnapshot);
    EXPECT_FALSE(preferred.snapshotStored);
    EXPECT_TRUE(preferred.storeProblem.has_value());
}

// A damaged defaults file is kept aside by the store and a fresh one started: the repair
// stores its snapshot all the same and hands the store's notice to the front end, once.
TEST_F(RepairApplicatorTest, ADamagedStoreIsReplacedAndItsNoticeReachesTheOutcome) {
    dir.write("com.halverin.Tessamir.plist", "not a property list");
    UserDefaultsFile routed(defaultsFile, UserDefaultsOptions{.onNotice = routeStoreNotice});
    ::testing::internal::CaptureStderr();
    const RepairOutcome outcome = applyElection(kChosen, Election::use, fake, routed, pinnedClock);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_TRUE(outcome.snapshotStored);
    ASSERT_TRUE(outcome.storeNotice.has_value());
    EXPECT_TRUE(outcome.storeNotice->starts_with("The defaults file " + defaultsFile + " could not be read"))
        << *outcome.storeNotice;
    EXPECT_EQ(readFile(defaultsFile + ".damaged"), "not a property list");
    EXPECT_EQ(loadLastSnapshot(routed), outcome.undoSnapshot);

    const RepairOutcome next = applyElection(kChosen, Election::use, fake, routed, pinnedClock);
    EXPECT_EQ(next.storeNotice, std::nullopt);
}

// --- repairFailureMessage ---

TEST(RepairFailureMessage, PrefixDescriptionAndTheUndoNoteWhenSomethingChanged) {
    const auto outcome = [](std::string description, bool partial) {
        RepairOutcome o;
        o.failure = Error{"RepairApplicator", 1, std::move(description)};
        o.partiallyApplied = partial;
        return o;
    };
    const std::string note(kPartialRepairNote);
    const struct {
        RepairOutcome outcome;
        std::string message;
    } cases[] = {
        {outcome("pluginkit: busy\n", false), "Couldn't apply repair: pluginkit: busy\n"},
        {outcome("", false), "Couldn't apply repair: "},
        {outcome("pluginkit: busy\n", true), "Couldn't apply repair: pluginkit: busy\n" + note},
        {outcome("pluginkit: busy", true), "Couldn't apply repair: pluginkit: busy\n" + note},
        {outcome("", true), "Couldn't apply repair: \n" + note},
    };
    for (const auto& c : cases) EXPECT_EQ(repairFailureMessage("Couldn't apply repair: ", c.outcome), c.message);
    EXPECT_NE(note.find("restores the earlier states"), std::string::npos);
}

// --- undoRepair ---

const QLRepairSnapshot kThreeStates{100.5, {{"com.example.a", enabled},
                                            {"com.example.b", ignored},
                                            {"com.example.c", unmarked}}};

TEST_F(RepairApplicatorTest, UndoRestoresEveryStateThenRestartsAndClears) {
    saveLastSnapshot(defaults, kThreeStates);
    const Expected<UndoDone> undone = undoRepair(kThreeStates, fake, defaults);
    ASSERT_TRUE(undone.hasValue()) << undone.error().description;

    const std::vector<Invocation>& seen = fake.commands;
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3], kKillall);
    EXPECT_EQ(seen[4], kCacheReset);
    // The map's order is not part of the contract, only the word each state maps to.
    EXPECT_EQ(sorted({seen.begin(), seen.begin() + 3}),
              sorted({use("com.example.a"), ignore("com.example.b"), election("default", "com.example.c")}));
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
}

// While an undo runs, another process (the application beside the command line) stores a
// newer repair: the undo must not clear that one.
TEST_F(RepairApplicatorTest, UndoKeepsASnapshotStoredMeanwhile) {
    const QLRepairSnapshot undone = storeEarlierSnapshot();
    const QLRepairSnapshot newer{99.75, {{"com.example.newer", enabled}}};
    fake.duringElection = [&](Election, const std::string&) { saveLastSnapshot(defaults, newer); };
    ASSERT_TRUE(undoRepair(undone, fake, defaults).hasValue());
    EXPECT_EQ(loadLastSnapshot(defaults), newer);
}

// A tool stopped at its time limit may answer next time: the undo ends there and stays.
TEST_F(RepairApplicatorTest, AnUndoWhoseToolWasStoppedKeepsTheStoredSnapshotForAnotherTry) {
    saveLastSnapshot(defaults, kThreeStates);
    const std::string storedBefore = storedBytes();
    const Error failure{kToolRunErrorDomain, ETIMEDOUT, "pluginkit did not finish within 30 s and was stopped"};
    fake.failElection(2, failure);

    const Expected<UndoDone> undone = undoRepair(kThreeStates, fake, defaults);
    ASSERT_FALSE(undone.hasValue());
    EXPECT_EQ(undone.error(), failure);
    const std::vector<Invocation>& seen = fake.commands;
    ASSERT_EQ(seen.size(), 2u);  // the first entry restored, the second failed, no restart
    EXPECT_EQ(seen[0][0], "pluginkit");
    EXPECT_EQ(seen[1][0], "pluginkit");
    EXPECT_EQ(storedBytes(), storedBefore);
    EXPECT_EQ(loadLastSnapshot(defaults), kThreeStates);
}

// A listing of the identifiers still registered.
class Registered final : public ExtensionListing {
public:
    explicit Registered(std::vector<std::string> ids) : ids_(std::move(ids)) {}
    Expected<std::string> listPreviewExtensions() override {
        std::string out;
        for (const std::string& id : ids_)
            out += "+    " + id + "(1.0)\t00000000-0000-0000-0000-000000000000\t2024-05-14 09:41:07 +0000\t/Applications/X.app/"
                   "Contents/PlugIns/X.appex\n";
        return out;
    }

private:
    std::vector<std::string> ids_;
};

// What an undo cannot restore it passes over and names; the rest comes back, and the
// snapshot goes, since what was skipped cannot come back later either. Stored values that a
// tool could read as options never reach it.
TEST_F(RepairApplicatorTest, AnUndoRestoresWhatItCanAndNamesEachOneItCannot) {
    using Reason = UndoSkip::Reason;
    const std::string copy = "/Users/me/Downloads/Old.app/Contents/PlugIns/Old.appex";
    const Error copyGone{"RepairApplicator", 1, "pluginkit: no bundle at that path"};
    struct Case {
        const char* name;
        QLRepairSnapshot snapshot;
        std::vector<std::string> registered;  // after the add-backs
        bool addBackFails;
        std::vector<UndoSkip> skipped;
        std::vector<Invocation> ran;  // before the restart
    };
    const std::vector<Case> cases = {
        {"none", {1, {{"com.x", enabled}, {"com.y", ignored}}}, {"com.x", "com.y"}, false, {},
         {use("com.x"), ignore("com.y")}},
        {"an identifier gone", {1, {{"com.x", enabled}, {"com.y", ignored}}}, {"com.y"}, false,
         {{false, "com.x", Reason::notRegistered, ""}}, {ignore("com.y")}},
        {"a copy gone", {1, {{"com.old", ignored}, {"com.y", enabled}}, {copy}}, {"com.old", "com.y"}, true,
         {{true, copy, Reason::toolFailed, copyGone.description}},
         {{"pluginkit", "-a", copy}, ignore("com.old"), use("com.y")}},
        {"both", {1, {{"com.old", ignored}, {"com.y", enabled}}, {copy}}, {"com.y"}, true,
         {{true, copy, Reason::toolFailed, copyGone.description}, {false, "com.old", Reason::notRegistered, ""}},
         {{"pluginkit", "-a", copy}, use("com.y")}},
        {"hostile values", {1, {{"-e", enabled}, {"com.y", unmarked}, {"a;b", ignored}}, {"-m", "/x\n-m", "rel/x"}},
         {"-e", "com.y", "a;b"}, false,
         {{true, "-m", Reason::notAbsolutePath, ""},
          {true, "/x\n-m", Reason::notAbsolutePath, ""},
          {true, "rel/x", Reason::notAbsolutePath, ""},
          {false, "-e", Reason::notAnIdentifier, ""},
          {false, "a;b", Reason::notAnIdentifier, ""}},
         {election("default", "com.y")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRepairTools tools;
        if (c.addBackFails) tools.failRegistration(1, copyGone);
        Registered listing(c.registered);
        saveLastSnapshot(defaults, c.snapshot);
        const Expected<UndoDone> undone = undoRepair(c.snapshot, tools, defaults, {}, &listing);
        ASSERT_TRUE(undone.hasValue());
        EXPECT_EQ(undone->skipped, c.skipped);
        std::vector<Invocation> ran = c.ran;
        ran.push_back(kKillall);
        ran.push_back(kCacheReset);
        EXPECT_EQ(tools.commands, ran);
        EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
    }
}

TEST(UndoSkipSentence, NamesWhatWasNotRestoredAndWhy) {
    using Reason = UndoSkip::Reason;
    EXPECT_EQ(undoSkipSentence({false, "com.x", Reason::notRegistered, ""}),
              "com.x is no longer registered, so its election was not restored.");
    EXPECT_EQ(undoSkipSentence({false, "-e", Reason::notAnIdentifier, ""}),
              "-e is not a bundle identifier, so its election was not restored.");
    EXPECT_EQ(undoSkipSentence({false, "com.x", Reason::toolFailed, "pluginkit: busy"}),
              "The election of com.x could not be restored (pluginkit: busy).");
    EXPECT_EQ(undoSkipSentence({true, "-m", Reason::notAbsolutePath, ""}),
              "-m is not an absolute path on one line, so its registration was not added back.");
    EXPECT_EQ(undoSkipSentence({true, "/A/x.appex", Reason::toolFailed, "pluginkit: gone"}),
              "The registration of /A/x.appex could not be added back (pluginkit: gone).");
}

TEST_F(RepairApplicatorTest, EmptyUndoStillRestartsAndClears) {
    const QLRepairSnapshot empty{7, {}};
    saveLastSnapshot(defaults, empty);
    const Expected<UndoDone> undone = undoRepair(empty, fake, defaults);
    ASSERT_TRUE(undone.hasValue());
    EXPECT_EQ(fake.commands, (std::vector<Invocation>{kKillall, kCacheReset}));
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
}

// --- the real tools ---

TEST_F(RepairApplicatorTest, PreferRunsTheRealToolsInOrderWithIdentifiersUnaltered) {
    const QLExtensionRecord chosen = record("com.example.chosen;$(id) && exit 3", unmarked);
    const std::vector<QLExtensionRecord> peers = {record("com.example.two words", enabled),
                                                  record("com.example.\"double\" 'single'", unmarked),
                                                  record("com.example.$HOME;`id`|*\\", ignored)};
    const RepairOutcome outcome = applyPrefer(plan(chosen, peers), {}, real, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded()) << outcome.failure->description;

    EXPECT_EQ(runs(), (std::vector<Invocation>{ignore(peers[0].bundleID), ignore(peers[1].bundleID),
                                               ignore(peers[2].bundleID), use(chosen.bundleID), kKillall, kCacheReset}));
    EXPECT_EQ(loadLastSnapshot(defaults), outcome.undoSnapshot);
}

TEST_F(RepairApplicatorTest, RealPluginkitFailingAtTheSecondPeerEndsTheRepairWithItsMessage) {
    storeEarlierSnapshot();
    failTool("pluginkit", 1, "pluginkit: no plug-in matches com.example.second\n", "com.example.second");

    const RepairOutcome outcome = applyPrefer(kPlan, allOf(), real, defaults, pinnedClock);
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure, (Error{"RepairApplicator", 1, "pluginkit: no plug-in matches com.example.second\n"}));
    EXPECT_TRUE(outcome.partiallyApplied);
    EXPECT_EQ(runs(), (std::vector<Invocation>{ignore("com.example.first"), ignore("com.example.second")}));
    EXPECT_EQ(loadLastSnapshot(defaults), kPreferSnapshot);
}

TEST_F(RepairApplicatorTest, MissingPluginkitIsTheLaunchErrorAndStoresNothing) {
    removeTool("pluginkit");
    const RepairOutcome outcome = applyElection(record("com.example.one", enabled), Election::use, real, defaults);
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure->domain, kLaunchErrorDomain);
    EXPECT_NE(outcome.failure->description.find(root.pluginkit()), std::string::npos) << outcome.failure->description;
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
}

TEST_F(RepairApplicatorTest, RealUndoRestoresThroughPluginkitThenRestarts) {
    saveLastSnapshot(defaults, kThreeStates);
    const Expected<UndoDone> undone = undoRepair(kThreeStates, real, defaults);
    ASSERT_TRUE(undone.hasValue()) << undone.error().description;
    const std::vector<Invocation> seen = runs();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(sorted({seen.begin(), seen.begin() + 3}),
              sorted({use("com.example.a"), ignore("com.example.b"), election("default", "com.example.c")}));
    EXPECT_EQ(seen[3], kKillall);
    EXPECT_EQ(seen[4], kCacheReset);
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
}

// --- tools stopped at their time limit ---

const Error kPluginkitStopped{kToolRunErrorDomain, ETIMEDOUT, "pluginkit did not finish within 400 ms and was stopped"};
const Error kKillallStopped{kToolRunErrorDomain, ETIMEDOUT, "killall did not finish within 400 ms and was stopped"};

// A stopped election may have taken effect: the repair is partly applied and keeps its
// snapshot, whichever election hung, the first included.
TEST_F(RepairApplicatorTest, AnElectionStoppedAtItsLimitLeavesTheRepairPartlyAppliedAndUndoable) {
    const struct {
        const char* name;
        std::string hungAt;
        std::vector<Invocation> ran;
    } cases[] = {
        {"FirstPeer", "com.example.first", {ignore("com.example.first")}},
        {"SecondPeer", "com.example.second", {ignore("com.example.first"), ignore("com.example.second")}},
        {"Chosen", "com.example.chosen",
         {ignore("com.example.first"), ignore("com.example.second"), ignore("com.example.third"), use("com.example.chosen")}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(logFile);
        storeEarlierSnapshot();
        hangTool("pluginkit", c.hungAt);
        const RepairOutcome outcome = applyPrefer(kPlan, allOf(), hasty, defaults, pinnedClock);
        EXPECT_EQ(outcome.failure, kPluginkitStopped) << c.name;
        EXPECT_TRUE(outcome.partiallyApplied) << c.name;
        EXPECT_EQ(outcome.undoSnapshot, kPreferSnapshot) << c.name;
        EXPECT_TRUE(outcome.snapshotStored) << c.name;
        EXPECT_EQ(loadLastSnapshot(defaults), kPreferSnapshot) << c.name;
        EXPECT_EQ(runs(), c.ran) << c.name;  // no restart after a failure
        EXPECT_TRUE(testing::hasNoChildren()) << c.name;
    }
}

TEST_F(RepairApplicatorTest, TheOnlyElectionStoppedAtItsLimitStaysUndoable) {
    storeEarlierSnapshot();
    hangTool("pluginkit");
    const QLExtensionRecord one = record("com.example.one", enabled);
    const RepairOutcome outcome = applyElection(one, Election::ignore, hasty, defaults, pinnedClock);
    EXPECT_EQ(outcome.failure, kPluginkitStopped);
    EXPECT_TRUE(outcome.partiallyApplied);
    const QLRepairSnapshot taken{kPinnedTime, {{"com.example.one", enabled}}};
    EXPECT_EQ(loadLastSnapshot(defaults), taken);
    EXPECT_EQ(outcome.undoSnapshot, taken);
}

// A restart command stopped at its limit does not fail the change; it is told.
TEST_F(RepairApplicatorTest, AKillallStoppedAtItsLimitIsToldAndTheRepairStands) {
    hangTool("killall");
    const RepairOutcome outcome = applyElection(record("com.example.one", unmarked), Election::use, hasty, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded()) << outcome.failure->description;
    EXPECT_EQ(outcome.restartProblem, kKillallStopped);
    EXPECT_EQ(runs(), (std::vector<Invocation>{use("com.example.one"), kKillall, kCacheReset}));
    EXPECT_EQ(loadLastSnapshot(defaults), outcome.undoSnapshot);

    const Expected<UndoDone> undone = undoRepair(*outcome.undoSnapshot, hasty, defaults);
    ASSERT_TRUE(undone.hasValue()) << undone.error().description;
    EXPECT_EQ(undone->restartProblem, kKillallStopped);
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
    EXPECT_TRUE(testing::hasNoChildren());
}

TEST_F(RepairApplicatorTest, ARestartThatEndsByItselfTellsNothing) {
    failTool("killall", 1, "No matching processes belonging to you were found\n");
    const RepairOutcome outcome = applyElection(record("com.example.one", unmarked), Election::use, hasty, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.restartProblem, std::nullopt);
}

// --- restartQuickLook ---

struct RestartCase {
    const char* name;
    void (*arrange)(RepairApplicatorTest&);
    std::vector<Invocation> restart;  // what the restart runs
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

const RestartCase kRestartCases[] = {
    {"BothSucceed", [](RepairApplicatorTest&) {}, {kKillall, kCacheReset}},
    {"KillallFindsNothingToStop",
     [](RepairApplicatorTest& t) { t.failTool("killall", 1, "No matching processes belonging to you were found\n"); },
     {kKillall, kCacheReset}},
    {"KillallMissing", [](RepairApplicatorTest& t) { t.removeTool("killall"); }, {kCacheReset}},
    {"CacheResetFails", [](RepairApplicatorTest& t) { t.failTool("qlmanage", 2, "qlmanage: failed\n"); },
     {kKillall, kCacheReset}},
};

class RestartTest : public RepairApplicatorTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTest, AlwaysRunsTheCacheResetAndNeverFails) {
    GetParam().arrange(*this);
    EXPECT_EQ(real.restartQuickLook(), std::nullopt);
    EXPECT_EQ(runs(), GetParam().restart);
}

TEST_P(RestartTest, ARestartFailureNeverFailsTheRepair) {
    GetParam().arrange(*this);
    const RepairOutcome outcome = applyElection(record("com.example.one", unmarked), Election::use, real, defaults, pinnedClock);
    ASSERT_TRUE(outcome.succeeded()) << outcome.failure->description;
    std::vector<Invocation> expected{use("com.example.one")};
    expected.insert(expected.end(), GetParam().restart.begin(), GetParam().restart.end());
    EXPECT_EQ(runs(), expected);
    EXPECT_EQ(loadLastSnapshot(defaults), outcome.undoSnapshot);
}

INSTANTIATE_TEST_SUITE_P(Tools, RestartTest, ::testing::ValuesIn(kRestartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessamir
