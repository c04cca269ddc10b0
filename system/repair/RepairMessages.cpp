#include "system/repair/RepairMessages.h"

#include "engine/text/ProductMessages.h"
#include "system/repair/UnregisterText.h"

namespace tessamir {
namespace {

std::string restartSentence(const Error& problem, const ShownText& shown) {
    return "Quick Look may not have been restarted (" + shown.line(problem.description) +
           "), so previews may not show the change yet.";
}

void appendLine(std::optional<std::string>& text, const std::optional<std::string>& line) {
    if (!line) return;
    if (!text) {
        text = *line;
        return;
    }
    if (!text->ends_with('\n')) *text += '\n';
    *text += *line;
}

}  // namespace

RepairMessages repairMessages(std::string_view failurePrefix, const RepairOutcome& outcome, FrontEnd frontEnd,
                              const ShownText& shown) {
    RepairMessages messages;
    if (outcome.storeNotice) messages.storeNotice = shown.lines(*outcome.storeNotice);
    const std::string problem = shown.line(outcome.storeProblem.value_or(std::string(kDefaultsNotWritten)));
    const bool commandLine = frontEnd == FrontEnd::commandLine;

    if (outcome.refusedWithoutUndo) {
        RepairOutcome said = outcome;
        said.failure->description = undoNotSavedMessage(problem);
        messages.failure = repairFailureMessage(failurePrefix, said);
        if (commandLine) messages.undoReach = std::string(kForceWithoutUndoHint);
    } else if (!outcome.succeeded()) {
        RepairOutcome said = outcome;
        said.failure->description = shown.lines(outcome.failure->description);
        // The command line has no undo for what could not be saved: it says so instead.
        const bool unsaved = outcome.partiallyApplied && !outcome.snapshotStored;
        if (commandLine && unsaved) said.partiallyApplied = false;
        messages.failure = repairFailureMessage(failurePrefix, said);
        if (commandLine && unsaved)
            messages.undoReach = "Some elections had already changed, and the earlier states could not be saved for undo (" +
                                 problem + "); \"tessamir undo\" cannot restore them.";
    } else if (commandLine) {
        if (outcome.snapshotStored)
            messages.undoHint = "Run \"tessamir undo\" to undo it.";
        else
            messages.undoReach = "The change could not be saved for undo (" + problem + "); \"tessamir undo\" cannot undo it.";
    }
    if (!commandLine && outcome.undoSnapshot && !outcome.snapshotStored)
        messages.undoReach = "The earlier states could not be saved (" + problem +
                             "), so \"Undo last repair\" can restore them only until Tessamir quits.";
    if (outcome.succeeded() && outcome.restartProblem) messages.restart = restartSentence(*outcome.restartProblem, shown);
    return messages;
}

std::optional<std::string> repairAlertText(const RepairMessages& messages) {
    std::optional<std::string> alert = messages.failure;
    appendLine(alert, messages.undoReach);
    appendLine(alert, messages.storeNotice);
    appendLine(alert, messages.restart);
    return alert;
}

std::string undoNotSavedMessage(std::string_view reason) {
    return "the undo of this repair could not be saved (" + std::string(reason) + "), so nothing was changed";
}

std::string applyWithoutUndoQuestion(std::string_view reason) {
    return "The undo of this repair could not be saved (" + std::string(reason) + "). Apply it anyway?";
}

std::string undoSkipSentence(const UndoSkip& skip, const ShownText& shown) {
    const std::string subject = shown.line(skip.subject);
    std::string_view detail = skip.detail;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' || detail.back() == ' ')) detail.remove_suffix(1);
    const std::string why = detail.empty() ? "." : " (" + shown.line(detail) + ").";
    using Reason = UndoSkip::Reason;
    if (skip.registration) {
        if (skip.reason == Reason::notAbsolutePath)
            return subject + " is not an absolute path on one line, so its registration was not added back.";
        return "The registration of " + subject + " could not be added back" + why;
    }
    switch (skip.reason) {
        case Reason::notRegistered: return subject + " is no longer registered, so its election was not restored.";
        case Reason::notAnIdentifier: return subject + " is not a bundle identifier, so its election was not restored.";
        default: return "The election of " + subject + " could not be restored" + why;
    }
}

UndoMessages undoMessages(const QLRepairSnapshot& snapshot, const Expected<UndoDone>& undone, FrontEnd frontEnd,
                          const ShownText& shown) {
    UndoMessages messages;
    if (!undone) {
        messages.failure = std::string(kUndoRepairFailedPrefix) + shown.lines(undone.error().description);
        return messages;
    }
    const auto wasSkipped = [&](bool registration, const std::string& subject) {
        for (const UndoSkip& skip : undone->skipped)
            if (skip.registration == registration && skip.subject == subject) return true;
        return false;
    };
    if (frontEnd == FrontEnd::commandLine) {
        std::string restored;
        for (const std::string& path : snapshot.registrations)
            if (!wasSkipped(true, path)) restored += addedBackMessage(shown.line(path)) + '\n';
        std::size_t count = 0;
        std::string lines;
        for (const auto& [bundleID, state] : snapshot.states) {
            if (wasSkipped(false, bundleID)) continue;
            ++count;
            lines += "\n  " + shown.line(bundleID) + ' ' + std::string(rawString(state));
        }
        restored += "Restored the election of " + std::to_string(count) + " extension(s)";
        restored += count == 0 ? '.' : ':';
        restored += lines;
        messages.restored = std::move(restored);
    }
    for (const UndoSkip& skip : undone->skipped) appendLine(messages.skipped, undoSkipSentence(skip, shown));
    if (undone->restartProblem) messages.restart = restartSentence(*undone->restartProblem, shown);
    return messages;
}

std::string preferDoneText(std::string_view shownBundleID, std::size_t peersIgnored) {
    return "Preferred " + std::string(shownBundleID) + " and ignored " + std::to_string(peersIgnored) +
           " other extension(s). ";
}

std::string electionDoneText(std::string_view shownBundleID, Election election) {
    const char* done = election == Election::use      ? "set to Use"
                       : election == Election::ignore ? "ignored"
                                                      : "set back to its default";
    return std::string(shownBundleID) + ' ' + done + ". ";
}

std::optional<std::string> repairAlert(std::string_view failurePrefix, const RepairOutcome& outcome) {
    return repairAlertText(repairMessages(failurePrefix, outcome, FrontEnd::window));
}

UndoEnding undoEnding(const UndoOutcome& outcome, FrontEnd frontEnd, const ShownText& shown) {
    UndoEnding ending;
    if (outcome.nothingToUndo) {
        ending.spent = true;
        ending.said.failure = std::string(kNothingToUndo);
    } else {
        ending.said = undoMessages(outcome.snapshot, outcome.result, frontEnd, shown);
        ending.undone = outcome.result.hasValue();
        ending.spent = ending.undone;
        ending.whole = ending.undone && outcome.result->skipped.empty();
    }
    if (outcome.storeNotice) ending.said.storeNotice = shown.lines(*outcome.storeNotice);
    ending.alert = ending.said.failure;
    appendLine(ending.alert, ending.said.skipped);
    appendLine(ending.alert, ending.said.restart);
    appendLine(ending.alert, ending.said.storeNotice);
    return ending;
}

}  // namespace tessamir
