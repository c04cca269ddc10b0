// The words after a repair or an undo, for both front ends, from one table.
#include "system/repair/RepairMessages.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/text/ChangeText.h"
#include "engine/text/ProductMessages.h"

namespace tessamir {
namespace {

using Said = std::optional<std::string>;
constexpr auto window = FrontEnd::window;
constexpr auto commandLine = FrontEnd::commandLine;

// Marks where a front end's own way of showing foreign text applies.
const ShownText kMarked{[](std::string_view text) { return "<" + std::string(text) + ">"; },
                        [](std::string_view text) { return "{" + std::string(text) + "}"; }};

const QLRepairSnapshot kSnapshot{5, {{"com.example.a", QLRegistrationState::enabled}}};
const Error kElectionFailed{"RepairApplicator", 1, "pluginkit: no such plug-in\n"};
const Error kStopped{kToolRunErrorDomain, ETIMEDOUT, "pluginkit did not finish within 15 seconds and was stopped"};
const Error kKillallStopped{kToolRunErrorDomain, ETIMEDOUT, "killall did not finish within 15 seconds and was stopped"};

RepairOutcome succeeded(bool stored, Said problem = std::nullopt) {
    RepairOutcome o;
    o.undoSnapshot = kSnapshot;
    o.snapshotStored = stored;
    o.storeProblem = std::move(problem);
    return o;
}
RepairOutcome failedFirst(Error error) {
    RepairOutcome o;
    o.failure = std::move(error);
    return o;
}
RepairOutcome partly(Error error, bool stored) {
    RepairOutcome o = succeeded(stored, stored ? Said() : Said("no space left"));
    o.failure = std::move(error);
    o.partiallyApplied = true;
    return o;
}
template <typename Change>
RepairOutcome with(RepairOutcome o, Change change) {
    change(o);
    return o;
}

const std::string kPartial(kPartialRepairNote);
const std::string kRestartSaid =
    "Quick Look may not have been restarted (<killall did not finish within 15 seconds and was stopped>), so previews "
    "may not show the change yet.";

// The expected sentences, named as they are set.
struct Words {
    RepairMessages said;
    Words notice(std::string t) && { said.storeNotice = std::move(t); return std::move(*this); }
    Words failure(std::string t) && { said.failure = std::move(t); return std::move(*this); }
    Words reach(std::string t) && { said.undoReach = std::move(t); return std::move(*this); }
    Words hint(std::string t) && { said.undoHint = std::move(t); return std::move(*this); }
    Words restart(std::string t) && { said.restart = std::move(t); return std::move(*this); }
};

TEST(RepairMessages, EveryOutcomeInTheWordsOfEachFrontEnd) {
    const struct {
        const char* name;
        RepairOutcome outcome;
        FrontEnd frontEnd;
        Words expected;
    } cases[] = {
        {"SavedSuccessWindow", succeeded(true), window, Words()},
        {"SavedSuccessCommandLine", succeeded(true), commandLine, Words().hint("Run \"tessamir undo\" to undo it.")},
        {"UnsavedSuccessWindow", succeeded(false, "disk full"), window,
         Words().reach("The earlier states could not be saved (<disk full>), so \"Undo last repair\" can restore them "
                       "only until Tessamir quits.")},
        {"UnsavedSuccessCommandLineWithoutAReason", succeeded(false), commandLine,
         Words().reach("The change could not be saved for undo (<the defaults file could not be written>); \"tessamir "
                       "undo\" cannot undo it.")},
        {"FirstElectionFailed", failedFirst(kElectionFailed), commandLine,
         Words().failure("Couldn't apply repair: {pluginkit: no such plug-in\n}")},
        {"PartlyAppliedAndSavedWindow", partly(kElectionFailed, true), window,
         Words().failure("Couldn't apply repair: {pluginkit: no such plug-in\n}\n" + kPartial)},
        {"StoppedAtItsLimit", partly(kStopped, true), commandLine,
         Words().failure("Couldn't apply repair: {" + kStopped.description + "}\n" + kPartial)},
        {"PartlyAppliedUnsavedWindow", partly(kElectionFailed, false), window,
         Words()
             .failure("Couldn't apply repair: {pluginkit: no such plug-in\n}\n" + kPartial)
             .reach("The earlier states could not be saved (<no space left>), so \"Undo last repair\" can restore "
                    "them only until Tessamir quits.")},
        {"PartlyAppliedUnsavedCommandLine", partly(kElectionFailed, false), commandLine,
         Words()
             .failure("Couldn't apply repair: {pluginkit: no such plug-in\n}")
             .reach("Some elections had already changed, and the earlier states could not be saved for undo (<no "
                    "space left>); \"tessamir undo\" cannot restore them.")},
        {"StoreNotice", with(succeeded(true), [](RepairOutcome& o) { o.storeNotice = "kept aside\nfresh"; }), window,
         Words().notice("{kept aside\nfresh}")},
        {"RestartStopped", with(succeeded(true), [](RepairOutcome& o) { o.restartProblem = kKillallStopped; }),
         commandLine, Words().hint("Run \"tessamir undo\" to undo it.").restart(kRestartSaid)},
    };
    for (const auto& c : cases) {
        const RepairMessages said = repairMessages("Couldn't apply repair: ", c.outcome, c.frontEnd, kMarked);
        const RepairMessages& expected = c.expected.said;
        EXPECT_EQ(said.storeNotice, expected.storeNotice) << c.name;
        EXPECT_EQ(said.failure, expected.failure) << c.name;
        EXPECT_EQ(said.undoReach, expected.undoReach) << c.name;
        EXPECT_EQ(said.undoHint, expected.undoHint) << c.name;
        EXPECT_EQ(said.restart, expected.restart) << c.name;
    }
}

TEST(RepairMessages, TheWindowsAlertPutsTheSentencesOneALine) {
    const struct {
        Words said;
        Said alert;
    } cases[] = {
        {Words(), std::nullopt},
        {Words().hint("Run it."), std::nullopt},
        {Words().failure("failed\n").reach("reach"), "failed\nreach"},
        {Words().notice("notice").failure("failed").reach("reach"), "failed\nreach\nnotice"},
        {Words().notice("notice").restart("restart"), "notice\nrestart"},
    };
    for (const auto& c : cases) EXPECT_EQ(repairAlertText(c.said.said), c.alert) << c.alert.value_or("(none)");
}

TEST(UndoMessages, FailureRestoredStatesAndTheRestart) {
    const QLRepairSnapshot two{5, {{"com.example.a", QLRegistrationState::enabled},
                                   {"com.example.b", QLRegistrationState::unmarked}}};
    const UndoMessages failed = undoMessages(two, Expected<UndoDone>(kElectionFailed), commandLine, kMarked);
    EXPECT_EQ(failed.failure, std::string(kUndoRepairFailedPrefix) + "{pluginkit: no such plug-in\n}");
    EXPECT_EQ(failed.restored, std::nullopt);

    const UndoMessages restored = undoMessages(two, UndoDone{}, commandLine, kMarked);
    EXPECT_EQ(restored.failure, std::nullopt);
    EXPECT_EQ(restored.restored, "Restored the election of 2 extension(s):\n  <com.example.a> enabled\n  <com.example.b> unmarked");
    EXPECT_EQ(restored.restart, std::nullopt);

    const QLRepairSnapshot none{5, {}};
    EXPECT_EQ(undoMessages(none, UndoDone{}, commandLine, kMarked).restored, "Restored the election of 0 extension(s).");

    const UndoMessages inWindow = undoMessages(two, UndoDone{kKillallStopped}, window, kMarked);
    EXPECT_EQ(inWindow.restored, std::nullopt);
    EXPECT_EQ(inWindow.restart, kRestartSaid);
}

TEST(UndoEnding, HowAnUndoEndsInTheWindow) {
    const auto outcome = [](Expected<UndoDone> result, bool nothing = false) {
        return UndoOutcome{std::move(result), kSnapshot, nothing, false};
    };
    const struct {
        const char* name;
        UndoOutcome outcome;
        bool undone, spent;
        Said alert;
    } cases[] = {
        {"nothing stored", outcome(UndoDone{}, true), false, true, std::string(kNothingToUndo)},
        {"undone", outcome(UndoDone{}), true, true, std::nullopt},
        {"undone, restart stopped", outcome(UndoDone{kKillallStopped}), true, true,
         "Quick Look may not have been restarted (killall did not finish within 15 seconds and was stopped), so "
         "previews may not show the change yet."},
        {"failed", outcome(Expected<UndoDone>(kElectionFailed)), false, false,
         std::string(kUndoRepairFailedPrefix) + "pluginkit: no such plug-in\n"},
    };
    for (const auto& c : cases) {
        const UndoEnding ending = undoEnding(c.outcome);
        EXPECT_EQ(ending.undone, c.undone) << c.name;
        EXPECT_EQ(ending.spent, c.spent) << c.name;
        EXPECT_EQ(ending.alert, c.alert) << c.name;
    }
}

TEST(RepairMessages, TheWindowsAlertIsTheWindowsWordsOneALine) {
    EXPECT_EQ(repairAlert("Couldn't apply repair: ", succeeded(true)), std::nullopt);
    EXPECT_EQ(repairAlert("Couldn't apply repair: ", failedFirst(kElectionFailed)),
              "Couldn't apply repair: pluginkit: no such plug-in\n");
}

TEST(RepairMessages, WhatTheCommandLineSaysWasDone) {
    EXPECT_EQ(preferDoneText("com.x", 2), "Preferred com.x and ignored 2 other extension(s). ");
    EXPECT_EQ(electionDoneText("com.x", Election::use), "com.x set to Use. ");
    EXPECT_EQ(electionDoneText("com.x", Election::ignore), "com.x ignored. ");
    EXPECT_EQ(electionDoneText("com.x", Election::byDefault), "com.x set back to its default. ");
}

}  // namespace
}  // namespace tessamir
