#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/Election.h"

namespace tessamir {

// What a screen says while a change of the elections runs, one line per step.

// "Ignoring ID (2 of 4)…", "Using ID…" (no count when there is one election), "Setting ID
// back to its default (1 of 3)…". number counts from 1.
std::string electionStepText(Election election, std::string_view bundleID, std::size_t number,
                             std::size_t count);

// "Removing the registration of PATH…"
std::string removalStepText(std::string_view path);

inline constexpr std::string_view kReadingElectionsStep = "Reading the current elections…";
inline constexpr std::string_view kRestartingQuickLookStep = "Restarting Quick Look…";

// A second change asked for while one runs.
inline constexpr std::string_view kChangeAlreadyRunning =
    "Another change is still being applied. Try again when it has finished.";

// The command both screens offer, and the name the confirmations use for it.
inline constexpr std::string_view kUndoLastRepair = "Undo last repair";
// An undo that found nothing stored when it ran.
inline constexpr std::string_view kNothingToUndo = "Nothing to undo.";

// How a confirmation ends in the window, pointing at its Undo button.
inline constexpr std::string_view kUndoneWithTheUndoButton = " This can be undone with Undo last repair.";
// The text without that ending: the command line gives its own undo hint once, after the change.
std::string_view withoutUndoButtonSentence(std::string_view text);

// A change that would change nothing: "ID is already ignored; nothing to change.", "ID is
// already used; …", "ID already has no election; …".
std::string alreadySoText(Election election, std::string_view bundleID);

// A prefer whose chosen extension is already the only one of the file's claimants not ignored.
std::string alreadyPreferredText(std::string_view bundleID);

// Why a change ended early: the program was asked to quit.
inline constexpr std::string_view kChangeStopped = "the change was stopped before it finished";

}  // namespace tessamir
