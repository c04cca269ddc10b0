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

// An undo that found nothing stored when it ran.
// The command both screens offer, and the name the confirmations use for it.
inline constexpr std::string_view kUndoLastRepair = "Undo last repair";
inline constexpr std::string_view kNothingToUndo = "Nothing to undo.";

// Why a change ended early: the program was asked to quit.
inline constexpr std::string_view kChangeStopped = "the change was stopped before it finished";

}  // namespace tessamir
