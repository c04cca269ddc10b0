// The words after a repair or an undo, for both front ends, from one table.
#include "system/RepairMessages.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/ProductMessages.h"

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

TEST(RepairMessages, EveryOutcomeInTheWordsOfEachFrontEnd) {
    const struct {
        const char* name;
        RepairOutcome outcome;
        FrontEnd frontEnd;
        RepairMessages said;
    } cases[] = {
        {"SavedSuccessWindow", succeeded(true), window, {}},
        {"SavedSuccessCommandLine", succeeded(true), commandLine, {.undoHint = "Run \"tessamir undo\" to undo it."}},
        {"UnsavedSuccessWindow", succeeded(false, "disk full"), window,
         {.undoReach = "The earlier states could not be saved (<disk full>), so \"Undo last repair\" can restore them "
                       "only until Tessamir quits."}},
        {"UnsavedSuccessCommandLineWithoutAReason", succeeded(false), commandLine,
         {.undoReach = "The change could not be saved for undo (<the defaults file could not be written>); \"tessamir "
                       "undo\" cannot undo it."}},
        {"FirstElectionFailed", failedFirst(kElectionFailed), commandLine,
         {.failure = "Couldn't apply repair: {pluginkit: no such plug-in\n}"}},
        {"PartlyAppliedAndSavedWindow", partly(kElectionFailed, true), window,
         {.failure = "Couldn't apply repair: {pluginkit: no such plug-in\n}\n" + kPartial}},
        {"StoppedAtItsLimit", partly(kStopped, true), commandLine,
         {.failure = "Couldn't apply repair: {" + kStopped.description + "}\n" + kPartial}},
        {"PartlyAppliedUnsavedWindow", partly(kElectionFailed, false), window,
         {.failure = "Couldn't apply repair: {pluginkit: no such plug-in\n}\n" + kPartial,
          .undoReach = "The earlier states could not be saved (<no space left>), so \"Undo last repair\" can restore "
                       "them only until Tessamir quits."}},
        {"PartlyAppliedUnsavedCommandLine", partly(kElectionFailed, false), commandLine,
         {.failure = "Couldn't apply repair: {pluginkit: no such plug-in\n}",
          .undoReach = "Some elections had already changed, and the earlier states could not be saved for undo (<no "
                       "space left>); \"tessamir undo\" cannot restore them."}},
        {"StoreNotice", with(succeeded(true), [](RepairOutcome& o) { o.storeNotice = "kept aside\nfresh"; }), window,
         {.storeNotice = "{kept aside\nfresh}"}},
        {"RestartStopped", with(succeeded(true), [](RepairOutcome& o) { o.restartProblem = kKillallStopped; }),
         commandLine, {.undoHint = "Run \"tessamir undo\" to undo it.", .restart = kRestartSaid}},
    };
    for (const auto& c : cases) {
        const RepairMessages said = repairMessages("Couldn't apply repair: ", c.outcome, c.frontEnd, kMarked);
        EXPECT_EQ(said.storeNotice, c.said.storeNotice) << c.name;
        EXPECT_EQ(said.failure, c.said.failure) << c.name;
        EXPECT_EQ(said.undoReach, c.said.undoReach) << c.name;
        EXPECT_EQ(said.undoHint, c.said.undoHint) << c.name;
        EXPECT_EQ(said.restart, c.said.restart) << c.name;
    }
}

TEST(RepairMessages, TheWindowsAlertPutsTheSentencesOneALine) {
    const struct {
        RepairMessages said;
        Said alert;
    } cases[] = {
        {{}, std::nullopt},
        {{.undoHint = "Run it."}, std::nullopt},
        {{.failure = "failed\n", .undoReach = "reach"}, "failed\nreach"},
        {{.storeNotice = "notice", .failure = "failed", .undoReach = "reach"}, "failed\nreach\nnotice"},
        {{.storeNotice = "notice", .restart = "restart"}, "notice\nrestart"},
    };
    for (const auto& c : cases) EXPECT_EQ(repairAlertText(c.said), c.alert) << c.alert.value_or("(none)");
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

    const UndoMessages inWindow = undoMessages(two, UndoDone{kKillallStopped}, window, kMarked);
    EXPECT_EQ(inWindow.restored, std::nullopt);
    EXPECT_EQ(inWindow.restart, kRestartSaid);
}

TEST(RepairMessages, WhatTheCommandLineSaysWasDone) {
    EXPECT_EQ(preferDoneText("com.x", 2), "Preferred com.x and ignored 2 other extension(s). ");
    EXPECT_EQ(electionDoneText("com.x", "use"), "com.x set to Use. ");
    EXPECT_EQ(electionDoneText("com.x", "ignore"), "com.x ignored. ");
    EXPECT_EQ(electionDoneText("com.x", "default"), "com.x set back to its default. ");
}

}  // namespace
}  // namespace tessamir
