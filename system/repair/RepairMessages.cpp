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

    if (!outcome.succeeded()) {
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

UndoMessages undoMessages(const RepairSnapshot& snapshot, const Expected<UndoDone>& undone, FrontEnd frontEnd,
                          const ShownText& shown) {
    UndoMessages messages;
    if (!undone) {
        messages.failure = std::string(kUndoRepairFailedPrefix) + shown.lines(undone.error().description);
        return messages;
    }
    if (frontEnd == FrontEnd::commandLine) {
        std::string restored;
        for (const std::string& path : snapshot.registrations) restored += addedBackMessage(shown.line(path)) + '\n';
        restored += "Restored the election of " + std::to_string(snapshot.states.size()) + " extension(s)";
        restored += snapshot.states.empty() ? '.' : ':';
        for (const auto& [bundleID, state] : snapshot.states)
            restored += "\n  " + shown.line(bundleID) + ' ' + std::string(rawString(state));
        messages.restored = std::move(restored);
    }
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

UndoEnding undoEnding(const UndoOutcome& outcome) {
    if (outcome.nothingToUndo) return {false, true, std::string(kNothingToUndo)};
    UndoMessages said = undoMessages(outcome.snapshot, outcome.result, FrontEnd::window);
    const bool undone = outcome.result.hasValue();
    return {undone, undone, said.failure ? std::move(said.failure) : std::move(said.restart)};
}

}  // namespace tessamir
