#include "system/repair/RepairHistory.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/UserDefaultsFile.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/StoreNotices.h"
#include "tests/support/TempDir.h"

namespace tessamir {
namespace {

using testing::TempDir;
using State = QLRegistrationState;

// A registry that keeps the elections it is given, so that undos can be checked against the
// state a test started from.
class RegistryTools final : public RepairTools {
public:
    std::map<std::string, State> states;

    Expected<void> setElection(Election election, const std::string& bundleID) override {
        states[bundleID] = election == Election::use      ? State::enabled
                           : election == Election::ignore ? State::ignored
                                                          : State::unmarked;
        return {};
    }
    Expected<void> removeRegistration(const std::string&) override { return {}; }
    Expected<void> addRegistration(const std::string&) override { return {}; }
    std::optional<Error> restartQuickLook() override { return std::nullopt; }

    QLExtensionRecord record(const std::string& id) const {
        QLExtensionRecord r;
        r.bundleID = id;
        r.state = states.count(id) ? states.at(id) : State::unmarked;
        return r;
    }
};

QLRepairSnapshot entry(double at, const std::string& id) {
    QLRepairSnapshot snapshot{at, {{id, State::enabled}}};
    snapshot.label = {ChangeKind::ignore, id, {}, std::string(kMadeByCommandLine)};
    return snapshot;
}

std::string stored(const UserDefaults& defaults, const char* key) {
    const std::optional<PropertyListData> bytes = defaults.data(key);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void putData(UserDefaults& defaults, const char* key, const std::string& text) {
    ASSERT_TRUE(defaults.setData(key, PropertyListData(text.begin(), text.end())));
}

class RepairHistoryTest : public ::testing::Test {
protected:
    std::vector<QLRepairSnapshot> entries() {
        Expected<UndoHistory> history = readUndoHistory(defaults);
        EXPECT_TRUE(history.hasValue());
        return history ? history->entries : std::vector<QLRepairSnapshot>{};
    }

    TempDir dir;
    std::string file = dir.file("com.halverin.Tessamir.plist");
    UserDefaultsFile defaults{file};
    RegistryTools registry;
};

TEST_F(RepairHistoryTest, ThreeChangesThenThreeUndosRestoreTheFirstState) {
    registry.states = {{"com.a.x", State::enabled}, {"com.b.y", State::unmarked}, {"com.c.z", State::ignored}};
    const std::map<std::string, State> first = registry.states;
    RepairHooks byCommandLine;
    byCommandLine.madeBy = std::string(kMadeByCommandLine);
    ASSERT_TRUE(applyElection(registry.record("com.a.x"), Election::ignore, registry, defaults, [] { return 1.0; },
                              byCommandLine).succeeded());
    ASSERT_TRUE(applyElection(registry.record("com.b.y"), Election::use, registry, defaults, [] { return 2.0; })
                    .succeeded());
    ASSERT_TRUE(applyElection(registry.record("com.a.x"), Election::byDefault, registry, defaults, [] { return 3.0; })
                    .succeeded());
    ASSERT_EQ(entries().size(), 3u);
    EXPECT_EQ(entries()[0].label.kind, ChangeKind::byDefault);
    EXPECT_EQ(entries()[2].label, (ChangeLabel{ChangeKind::ignore, "com.a.x", {}, std::string(kMadeByCommandLine)}));

    for (int undo = 0; undo < 3; ++undo) {
        const std::optional<QLRepairSnapshot> newest = loadLastSnapshot(defaults);
        ASSERT_TRUE(newest) << "undo " << undo;
        ASSERT_TRUE(undoRepair(*newest, registry, defaults).hasValue());
    }
    EXPECT_EQ(registry.states, first);
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(defaults.value(kLastRepairSnapshotKey));
    EXPECT_FALSE(defaults.value(kRepairHistoryKey));
}

TEST_F(RepairHistoryTest, TheSlotKeepsTheNewestInItsOwnFormAndTheOlderOnesAreAJsonArrayNewestFirst) {
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(recordChange(defaults, entry(i, "com.e" + std::to_string(i))));
    EXPECT_EQ(decodeSnapshot(stored(defaults, kLastRepairSnapshotKey)), entry(3, "com.e3"));
    const nlohmann::json older = nlohmann::json::parse(stored(defaults, kRepairHistoryKey));
    ASSERT_TRUE(older.is_array());
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(decodeSnapshot(older[0].dump()), entry(2, "com.e2"));
    EXPECT_EQ(older[1]["kind"], "ignore");
    EXPECT_EQ(older[1]["subject"], "com.e1");
    EXPECT_EQ(older[1]["by"], "commandLine");
}

TEST_F(RepairHistoryTest, TheOlderSingleSlotCodeReadsAndUndoesTheNewestOfAHistory) {
    ASSERT_TRUE(recordChange(defaults, entry(1, "com.older")));
    ASSERT_TRUE(recordChange(defaults, entry(2, "com.newest")));
    // What an older version reads: the slot alone, the members it does not know ignored.
    const std::optional<QLRepairSnapshot> seen = loadLastSnapshot(defaults);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->states, entry(2, "com.newest").states);
    clearLastSnapshot(defaults, *seen);
    EXPECT_FALSE(defaults.value(kLastRepairSnapshotKey));
    // The history then starts at what the older version left.
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0], entry(1, "com.older"));
}

TEST_F(RepairHistoryTest, AnEntryKeepsTheAppsNameForItsTitleAndOneWithoutItStillReads) {
    registry.states = {{"com.quoteunquoteapps.highland2.qlplugin", State::unmarked}, {"com.x", State::enabled}};
    QLExtensionRecord highland = registry.record("com.quoteunquoteapps.highland2.qlplugin");
    highland.appName = "Highland 2";
    RepairHooks hooks;
    hooks.diagnosedFile = "notes.md";
    const PreferPlan plan{highland, {registry.record("com.x")}};
    ASSERT_TRUE(applyPrefer(plan, {highland, registry.record("com.x")}, registry, defaults, [] { return 1.0; }, hooks)
                    .succeeded());
    ASSERT_TRUE(applyElection(registry.record("com.x"), Election::ignore, registry, defaults, [] { return 2.0; })
                    .succeeded());
    EXPECT_EQ(nlohmann::json::parse(stored(defaults, kRepairHistoryKey))[0]["appName"], "Highland 2");
    const std::vector<QLRepairSnapshot> history = entries();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(historyEntryTitle(history[1]), "Prefer Highland 2 (com.quoteunquoteapps.highland2.qlplugin) for notes.md");
    // Written without a name (an older version, or an extension in no app): the identifier alone.
    EXPECT_EQ(historyEntryTitle(history[0]), "Ignore com.x");
}

TEST_F(RepairHistoryTest, ASlotWrittenByTheOlderCodeIsTheNewestEntryAndMovesIntoTheHistory) {
    const QLRepairSnapshot older{5, {{"com.old.x", State::ignored}}};  // no label, as an older version writes it
    ASSERT_TRUE(storeLastSnapshot(defaults, older));
    ASSERT_EQ(entries(), std::vector<QLRepairSnapshot>{older});
    EXPECT_EQ(changeTitle({older.label.kind, older.label.subject, older.label.file, older.states.size()}),
              "Repair of 1 extension(s)");
    ASSERT_TRUE(recordChange(defaults, entry(6, "com.new")));
    EXPECT_EQ(entries(), (std::vector<QLRepairSnapshot>{entry(6, "com.new"), older}));
    takeOffHistory(defaults, entry(6, "com.new"));
    EXPECT_EQ(loadLastSnapshot(defaults), older);
}

TEST_F(RepairHistoryTest, ADamagedEntryIsLeftOutThenDroppedAndNamedOnce) {
    putData(defaults, kRepairHistoryKey,
            R"([{"createdAt":2,"states":{"com.b":"enabled"}},{"createdAt":"soon","states":{}},7])");
    ASSERT_TRUE(storeLastSnapshot(defaults, entry(3, "com.c")));
    Expected<UndoHistory> read = readUndoHistory(defaults);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read->entries.size(), 2u);
    EXPECT_EQ(read->damaged, 2u);

    StoreNoticeCapture notices;
    ASSERT_TRUE(recordChange(defaults, entry(4, "com.d")));
    EXPECT_EQ(notices.take(), damagedHistoryNotice(file, 2));
    ASSERT_TRUE(recordChange(defaults, entry(5, "com.e")));
    EXPECT_EQ(notices.take(), std::nullopt);
    EXPECT_EQ(entries().size(), 4u);
    EXPECT_EQ(readUndoHistory(defaults)->damaged, 0u);
}

TEST_F(RepairHistoryTest, AHistoryValueThatIsNoArrayCountsAsOneDamagedEntry) {
    for (const std::string text : {"{}", "not json", ""}) {
        putData(defaults, kRepairHistoryKey, text);
        Expected<UndoHistory> read = readUndoHistory(defaults);
        ASSERT_TRUE(read.hasValue()) << text;
        EXPECT_EQ(read->damaged, 1u) << text;
    }
    ASSERT_TRUE(defaults.setValue(kRepairHistoryKey, PropertyList(std::string("a string"))));
    EXPECT_EQ(readUndoHistory(defaults)->damaged, 1u);
}

TEST_F(RepairHistoryTest, TheTwentyFirstChangeDropsTheOldest) {
    for (int i = 1; i <= 21; ++i) ASSERT_TRUE(recordChange(defaults, entry(i, "com.e" + std::to_string(i))));
    const std::vector<QLRepairSnapshot> kept = entries();
    ASSERT_EQ(kept.size(), kUndoHistoryLength);
    EXPECT_EQ(kept.front(), entry(21, "com.e21"));
    EXPECT_EQ(kept.back(), entry(2, "com.e2"));
}

TEST_F(RepairHistoryTest, UndoingAnEntryNoLongerNewestChangesNothing) {
    ASSERT_TRUE(recordChange(defaults, entry(1, "com.a")));
    ASSERT_TRUE(recordChange(defaults, entry(2, "com.b")));
    takeOffHistory(defaults, entry(1, "com.a"));
    EXPECT_EQ(entries(), (std::vector<QLRepairSnapshot>{entry(2, "com.b"), entry(1, "com.a")}));
}

TEST_F(RepairHistoryTest, AChangeCutOffBetweenItsTwoWritesLeavesNoEntryTwice) {
    ASSERT_TRUE(recordChange(defaults, entry(1, "com.a")));
    // As if killed after the older entries were written and before the slot was.
    putData(defaults, kRepairHistoryKey, "[" + *encodeSnapshot(entry(1, "com.a")) + "]");
    EXPECT_EQ(entries(), std::vector<QLRepairSnapshot>{entry(1, "com.a")});
    ASSERT_TRUE(recordChange(defaults, entry(2, "com.b")));
    EXPECT_EQ(entries(), (std::vector<QLRepairSnapshot>{entry(2, "com.b"), entry(1, "com.a")}));
    takeOffHistory(defaults, entry(2, "com.b"));
    takeOffHistory(defaults, entry(1, "com.a"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(RepairHistoryTest, AFirstElectionFailingTakesItsEntryOffAndTheEarlierIsNewestAgain) {
    class Refusing final : public RepairTools {
    public:
        Expected<void> setElection(Election, const std::string&) override { return Error{"pluginkit", 1, "no"}; }
        Expected<void> removeRegistration(const std::string&) override { return {}; }
        Expected<void> addRegistration(const std::string&) override { return {}; }
        std::optional<Error> restartQuickLook() override { return std::nullopt; }
    } refusing;
    ASSERT_TRUE(recordChange(defaults, entry(1, "com.a")));
    ASSERT_TRUE(recordChange(defaults, entry(2, "com.b")));
    EXPECT_FALSE(applyElection(registry.record("com.c"), Election::use, refusing, defaults, [] { return 3.0; })
                     .succeeded());
    EXPECT_EQ(entries(), (std::vector<QLRepairSnapshot>{entry(2, "com.b"), entry(1, "com.a")}));
}

TEST(ChangeTitle, EveryKindHasOneTitle) {
    struct Case {
        ChangeTitleParts parts;
        const char* title;
    };
    const Case cases[] = {
        {{ChangeKind::prefer, "com.quoteunquoteapps.highland2.qlplugin", "notes.md", 5},
         "Prefer com.quoteunquoteapps.highland2.qlplugin for notes.md"},
        {{ChangeKind::prefer, "com.x", "", 2}, "Prefer com.x"},
        {{ChangeKind::ignore, "com.tarnwell.Peek.Preview", "", 1}, "Ignore com.tarnwell.Peek.Preview"},
        {{ChangeKind::byDefault, "com.panic.Nova.QuickLookPreviewExtension", "", 1},
         "Set com.panic.Nova.QuickLookPreviewExtension to its default"},
        {{ChangeKind::use, "com.x", "", 1}, "Use com.x"},
        {{ChangeKind::unregister, "/Applications/A.app/x.appex", "", 1},
         "Remove the registration of /Applications/A.app/x.appex"},
        {{ChangeKind::policy, "team", "", 4}, "Apply policy team"},
        {{std::nullopt, "", "", 3}, "Repair of 3 extension(s)"},
        // The app first for people, the identifier beside it for the record.
        {{ChangeKind::prefer, "com.quoteunquoteapps.highland2.qlplugin", "notes.md", 5, "Highland 2"},
         "Prefer Highland 2 (com.quoteunquoteapps.highland2.qlplugin) for notes.md"},
        {{ChangeKind::use, "com.x", "", 1, "X"}, "Use X (com.x)"},
        {{ChangeKind::ignore, "com.x", "", 1, "X"}, "Ignore X (com.x)"},
        {{ChangeKind::byDefault, "com.x", "", 1, "X"}, "Set X (com.x) to its default"},
        {{std::nullopt, "", "", 2, "X"}, "Repair of 2 extension(s)"},
    };
    for (const Case& c : cases) EXPECT_EQ(changeTitle(c.parts), c.title);
    EXPECT_EQ(undoActionText(std::string("Ignore com.x")), "Undo Ignore com.x");
    EXPECT_EQ(undoActionText(std::nullopt), "Undo");
    EXPECT_EQ(undidText("Ignore com.x"), "Undid: Ignore com.x.");
}

TEST(ChangeTitle, TheFeedbackSaysWhatHappenedAndHowToUndoIt) {
    EXPECT_EQ(changeDoneFeedback({{ChangeKind::prefer, "com.x", "notes.md", 4}, 3, "⌘Z"}),
              "Preferred com.x for notes.md; 3 others ignored. Undo with ⌘Z.");
    EXPECT_EQ(changeDoneFeedback({{ChangeKind::prefer, "com.x", "", 2}, 1, "Ctrl+Z"}),
              "Preferred com.x; 1 other ignored. Undo with Ctrl+Z.");
    EXPECT_EQ(changeDoneFeedback({{ChangeKind::ignore, "com.x", "", 1}, 0, "Ctrl+Z"}), "Ignored com.x. Undo with Ctrl+Z.");
    EXPECT_EQ(changeDoneFeedback({{ChangeKind::unregister, "/A/x.appex", "", 1}, 0, ""}),
              "Removed the registration of /A/x.appex.");
    EXPECT_EQ(changeDoneFeedback({{ChangeKind::prefer, "com.x", "notes.md", 2, "X"}, 1, "⌘Z"}),
              "Preferred X (com.x) for notes.md; 1 other ignored. Undo with ⌘Z.");
}

// What the window's status line says of an entry: a Prefer's others are its other identifiers.
TEST(ChangeTitle, TheDoneLineOfAnEntryCountsAPrefersOthers) {
    const auto labelled = [](std::optional<ChangeKind> kind, const std::string& subject, const std::string& file,
                             std::vector<std::string> ids) {
        QLRepairSnapshot entry;
        for (const std::string& id : ids) entry.states[id] = QLRegistrationState::enabled;
        entry.label = {kind, subject, file, std::string(kMadeByWindow)};
        return entry;
    };
    struct Case {
        QLRepairSnapshot entry;
        const char* said;
    };
    const Case cases[] = {
        {labelled(ChangeKind::prefer, "com.x", "notes.md", {"com.x", "com.a", "com.b", "com.c"}),
         "Preferred com.x for notes.md; 3 others ignored. Undo with ⌘Z."},
        {labelled(ChangeKind::prefer, "com.x", "", {"com.x", "com.a"}), "Preferred com.x; 1 other ignored. Undo with ⌘Z."},
        {labelled(ChangeKind::prefer, "com.x", "", {"com.x"}), "Preferred com.x. Undo with ⌘Z."},
        {labelled(ChangeKind::use, "com.tarnwell.Peek.Preview", "", {"com.tarnwell.Peek.Preview"}),
         "Using com.tarnwell.Peek.Preview. Undo with ⌘Z."},
        {labelled(std::nullopt, "", "", {"com.a", "com.b"}), "Changed the election of 2 extension(s). Undo with ⌘Z."},
    };
    for (const Case& c : cases) EXPECT_EQ(changeDoneLine(c.entry, "⌘Z"), c.said);
    EXPECT_EQ(changeDoneLine(labelled(ChangeKind::ignore, "com.\x1b", "", {"com.\x1b"}), "Ctrl+Z",
                             [](std::string_view) { return std::string("SHOWN"); }),
              "Ignored SHOWN. Undo with Ctrl+Z.");
}

TEST(ChangeKindWords, RoundTrip) {
    for (ChangeKind kind : {ChangeKind::prefer, ChangeKind::use, ChangeKind::byDefault, ChangeKind::ignore,
                            ChangeKind::unregister, ChangeKind::policy})
        EXPECT_EQ(changeKindFromWord(changeKindWord(kind)), kind);
    EXPECT_EQ(changeKindWord(ChangeKind::byDefault), "default");
    EXPECT_EQ(changeKindFromWord("Prefer"), std::nullopt);
}

}  // namespace
// A stored time comes from a file anyone may have edited: one no calendar holds is "?".
TEST(HistoryEntryTime, ATimeNoCalendarHoldsIsAQuestionMark) {
    for (const double createdAt : {1e300, -1e300, std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), 1e17}) {
        SCOPED_TRACE(createdAt);
        EXPECT_EQ(historyEntryTime(createdAt), "?");
    }
    const std::string shown = historyEntryTime(787'000'000);  // in 2025, in the local zone
    EXPECT_EQ(shown.size(), 19u) << shown;
    EXPECT_TRUE(shown.starts_with("2025-")) << shown;
}

}  // namespace tessamir
