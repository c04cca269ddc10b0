#include "cli/HistoryCommand.h"

#include <algorithm>
#include <ostream>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/JsonForm.h"
#include "cli/TerminalText.h"
#include "engine/text/ProductMessages.h"
#include "system/repair/RepairHistory.h"

namespace tessamir::cli {
namespace {

nlohmann::json textOrNull(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

nlohmann::json toJson(const QLRepairSnapshot& entry) {
    nlohmann::json states = nlohmann::json::object();
    for (const auto& [bundleID, state] : entry.states) states[bundleID] = std::string(rawString(state));
    const ChangeLabel& label = entry.label;
    return {{"createdAt", entry.createdAt},
            {"kind", label.kind ? nlohmann::json(std::string(changeKindWord(*label.kind))) : nlohmann::json()},
            {"subject", textOrNull(label.subject)},
            {"file", textOrNull(label.file)},
            {"by", textOrNull(label.by)},
            {"appName", textOrNull(label.appName)},
            {"states", std::move(states)},
            {"registrations", entry.registrations}};
}

}  // namespace

int historyCommand(const std::string& command, const std::vector<std::string>& words, Services& services,
                   Console& console) {
    CommandWords parsed;
    // undo --list checks its words as history, whose options they are.
    if (auto error = splitCommandWords("history", words, parsed)) return printedUsageError(console, *error);
    if (!parsed.positional.empty()) return usageError(console, command, command + " takes no arguments");
    const Expected<UndoHistory> history = readUndoHistory(*services.defaults);
    if (!history) {
        console.err << "tessamir: " << terminalLines(history.error().description) << '\n';
        return kFailure;
    }
    const bool json = hasFlag(parsed, "--json");
    if (json) {
        nlohmann::json entries = nlohmann::json::array();
        for (const QLRepairSnapshot& entry : history->entries) entries.push_back(toJson(entry));
        console.out << dumpJson(entries) << '\n';
        return kSuccess;
    }
    if (history->entries.empty()) {
        console.out << kNoUndoHistory << '\n';
        return kSuccess;
    }
    const auto shown = [](std::string_view text) { return terminalText(text); };
    for (const QLRepairSnapshot& entry : history->entries)
        console.out << historyEntryTime(entry.createdAt) << "  " << historyEntryTitle(entry, shown) << " ("
                    << historyEntryRestores(entry) << ")\n";
    return kSuccess;
}

}  // namespace tessamir::cli
