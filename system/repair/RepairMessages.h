#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/ChangeText.h"  // kNothingToUndo
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "platform/Expected.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"

namespace tessamir {

// What a user reads after a repair or an undo, composed once for both front ends. Each front
// end only arranges the sentences (which stream, which alert) and shows them.

// Whose words: the window's undo lasts while Tessamir runs even when it could not be saved;
// the command line's undo is only the saved one.
enum class FrontEnd { window, commandLine };

// How a front end makes text from elsewhere safe to show: a name or path (one line), or a
// tool's message, whose line breaks are its own. The window shows both as they are.
struct ShownText {
    std::function<std::string(std::string_view)> line = [](std::string_view text) { return std::string(text); };
    std::function<std::string(std::string_view)> lines = [](std::string_view text) { return std::string(text); };
};

// Said when nothing explains why the defaults file was not written.
inline constexpr std::string_view kDefaultsNotWritten = "the defaults file could not be written";

// The sentences after a repair; each is absent when it has nothing to say. None ends with a
// line feed, except the failure when the tool's message does.
struct RepairMessages {
    std::optional<std::string> storeNotice;  // the store's notices (a damaged file kept aside)
    // The failure: prefix, the error's description and, when the repair was partly applied
    // and its undo is at hand, the partial-repair sentence on a line of its own.
    std::optional<std::string> failure;
    // When the earlier states could not be saved: how far the change can still be undone.
    std::optional<std::string> undoReach;
    // Command line, after a saved change: how to undo it.
    std::optional<std::string> undoHint;
    // After a success: Quick Look may not have been restarted.
    std::optional<std::string> restart;
};

RepairMessages repairMessages(std::string_view failurePrefix, const RepairOutcome& outcome, FrontEnd frontEnd,
                              const ShownText& shown = {});

// The window's one alert after a repair, or nothing: the failure, then how far it can be
// undone, the store's notices and the restart's, one a line.
std::optional<std::string> repairAlertText(const RepairMessages& messages);

// Why a repair was refused (RepairOutcome::refusedWithoutUndo), after the failure prefix:
// "the undo of this repair could not be saved (REASON), so nothing was changed".
std::string undoNotSavedMessage(std::string_view reason);
// The window's question before it applies such a repair anyway:
// "The undo of this repair could not be saved (REASON). Apply it anyway?"
std::string applyWithoutUndoQuestion(std::string_view reason);
// The command line's way past the refusal.
inline constexpr std::string_view kForceWithoutUndoHint =
    "Run it again with --force-without-undo to apply it without an undo.";

// What an undo could not restore: "com.x is no longer registered, so its election was not
// restored.", and the like for each reason.
std::string undoSkipSentence(const UndoSkip& skip, const ShownText& shown = {});

// The sentences after an undo.
struct UndoMessages {
    std::optional<std::string> storeNotice;  // the store's notices (a damaged history entry dropped)
    std::optional<std::string> failure;  // kUndoRepairFailedPrefix and the error's description
    // Command line, after an undo that went through: "Restored the election of N
    // extension(s):" and one indented line per extension restored, with its state.
    std::optional<std::string> restored;
    // What could not be restored, one sentence a line (undoSkipSentence).
    std::optional<std::string> skipped;
    std::optional<std::string> restart;  // as after a repair
};

UndoMessages undoMessages(const QLRepairSnapshot& snapshot, const Expected<UndoDone>& undone, FrontEnd frontEnd,
                          const ShownText& shown = {});

// Command line, after a successful Prefer or election: what was done, ending with a space or
// a full stop.
std::string preferDoneText(std::string_view shownBundleID, std::size_t peersIgnored);
std::string electionDoneText(std::string_view shownBundleID, Election election);

// What the window's alert says after a change, or nothing: the failure with failurePrefix,
// then whether the undo would survive a relaunch and any notice of the defaults store. One
// text for every screen, so the Repair and Extensions screens tell the same story.
std::optional<std::string> repairAlert(std::string_view failurePrefix, const RepairOutcome& outcome);

// How an undo ends, the same on every screen and on the command line.
struct UndoEnding {
    bool undone = false;  // it went through: show the registry again
    bool spent = false;   // the stored undo is gone (undone, or nothing was stored)
    bool whole = false;   // everything was restored: the command line exits 0
    // The window's one alert: "Nothing to undo.", the undo's failure, or after an undo that
    // went through what it could not restore and whether Quick Look may not have been
    // restarted; then the store's notices; nothing when all went well.
    std::optional<std::string> alert;
    UndoMessages said;  // the same, sentence by sentence, in the front end's words
};
UndoEnding undoEnding(const UndoOutcome& outcome, FrontEnd frontEnd = FrontEnd::window, const ShownText& shown = {});


}  // namespace tessamir
