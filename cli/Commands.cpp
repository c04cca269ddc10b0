#include "cli/Commands.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "cli/CommandLine.h"
#include "cli/HelpText.h"
#include "cli/InventoryText.h"
#include "cli/JsonForm.h"
#include "cli/TerminalColour.h"
#include "cli/TerminalText.h"
#include "cli/HistoryCommand.h"
#include "cli/RepairCommands.h"
#include "cli/PolicyCommands.h"
#include "engine/AppNames.h"
#include "engine/Diagnosis.h"
#include "engine/Election.h"
#include "engine/text/ExplainText.h"
#include "engine/Generators.h"
#include "engine/Inventory.h"
#include "engine/text/ProductMessages.h"
#include "engine/text/ReportText.h"
#include "engine/text/StateMarks.h"
#include "engine/text/TextTrim.h"
#include "platform/Version.h"
#include "system/repair/ListedRepairs.h"

namespace tessamir::cli {

void printFailure(Console& console, std::string_view prefix, const std::string& description) {
    console.err << prefix << terminalLines(description);
    if (description.empty() || description.back() != '\n') console.err << '\n';
}

int usageError(Console& console, std::string_view command, const std::string& message) {
    console.err << usageErrorText(message, command);
    return kUsage;
}

int printedUsageError(Console& console, const std::string& text) {
    console.err << text;
    return kUsage;
}

std::optional<std::vector<QLExtensionRecord>> listedOrFailure(Services& services, Console& console) {
    Expected<std::vector<QLExtensionRecord>> listed = listedRegistrations(*services.pluginkit);
    if (listed) {
        // The apps' names for the listing and for the titles of the changes made from it.
        if (services.bundles) nameApps(*listed, *services.bundles);
        return std::move(*listed);
    }
    printFailure(console, kInventoryFailedPrefix, listed.error().description);
    return std::nullopt;
}

namespace {

// The older generators are a side note: when the tool fails, one line says so and the
// command goes on without them.
void noteGeneratorsFailure(Console& console, const std::string& description) {
    std::string_view text = trimBlanks(description);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    console.err << kGeneratorsFailedPrefix << terminalText(text) << '\n';
}

int listGenerators(bool json, Services& services, Console& console) {
    std::vector<QLGenerator> generators;
    if (auto listed = services.generators->listGenerators())
        generators = parseGeneratorListing(*listed);
    else
        noteGeneratorsFailure(console, listed.error().description);
    if (json) {
        console.out << dumpJson(toJson(generators)) << '\n';
        return kSuccess;
    }
    for (QLGenerator& generator : generators) generator = terminalGenerator(std::move(generator));
    console.out << generatorLines(generators);
    return kSuccess;
}

int listCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto error = splitCommandWords("list", words, parsed)) return printedUsageError(console, *error);
    if (!parsed.positional.empty()) return usageError(console, "list", "list takes no arguments");
    const bool json = hasFlag(parsed, "--json");
    if (hasFlag(parsed, "--generators")) return listGenerators(json, services, console);

    std::optional<std::vector<QLExtensionRecord>> listed = listedOrFailure(services, console);
    if (!listed) return kFailure;
    std::vector<QLExtensionRecord>& records = *listed;
    if (json) {
        console.out << dumpJson(toJson(records)) << '\n';
        return kSuccess;
    }
    for (QLExtensionRecord& record : records) record = terminalRecord(std::move(record));
    console.out << inventoryLines(records, console.colour);
    return finishCommand(console, kSuccess);
}

// The diagnosis host of report and explain: without the probe for --no-probe, with the
// older generators where they are shown.
DiagnosisHost diagnosisHostFor(Services& services, bool probe, bool generators) {
    DiagnosisHost host = services.diagnosisHost();
    if (!probe) host.probe = nullptr;
    if (generators) host.generators = services.generators;
    return host;
}

int reportCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto error = splitCommandWords("report", words, parsed)) return printedUsageError(console, *error);
    if (parsed.positional.size() > 1) return usageError(console, "report", "report takes at most one file");
    const bool json = hasFlag(parsed, "--json");

    std::optional<std::string> file;
    if (!parsed.positional.empty()) {
        if (parsed.positional.front().empty()) return usageError(console, "report", "report: the file name is empty");
        file = absoluteFilePath(parsed.positional.front());
        if (auto problem = unexaminableFileText(parsed.positional.front(), *file)) {
            console.err << *problem;
            return kFailure;
        }
    }
    QLDiagnosisReport report =
        diagnoseNow(file, diagnosisHostFor(services, !hasFlag(parsed, "--no-probe"), json && file.has_value()));
    if (report.generatorsError) noteGeneratorsFailure(console, *report.generatorsError);
    if (json) {
        console.out << dumpJson(toJson(report)) << '\n';
    } else {
        // Escaped as it is written: the listing can be large.
        writeReportText(console.out, report, terminalReportEscapes(console.colour));
        console.out << '\n';
    }
    return finishCommand(console, kSuccess);
}

int explainCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto error = splitCommandWords("explain", words, parsed)) return printedUsageError(console, *error);
    if (parsed.positional.size() != 1) return usageError(console, "explain", "explain takes one file");
    if (parsed.positional.front().empty()) return usageError(console, "explain", "explain: the file name is empty");

    const std::string file = absoluteFilePath(parsed.positional.front());
    if (auto problem = unexaminableFileText(parsed.positional.front(), file)) {
        console.err << *problem;
        return kFailure;
    }
    const QLDiagnosisReport report = diagnoseNow(file, diagnosisHostFor(services, !hasFlag(parsed, "--no-probe"), true));
    if (report.fetchError) {
        // Without the inventory every claim would be missing: no explanation is better than a wrong one.
        printFailure(console, kInventoryFailedPrefix, *report.fetchError);
        return kFailure;
    }
    if (report.generatorsError) noteGeneratorsFailure(console, *report.generatorsError);
    const ReportExplanation explanation = explainReport(report);
    if (hasFlag(parsed, "--json")) {
        console.out << dumpJson(toJson(explanation, report)) << '\n';
        return kSuccess;
    }
    const std::vector<std::string> paragraphs = explanationParagraphs(explanation);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) console.out << '\n';
        // The claimants' paragraphs come first, each after its state mark as the report shows it.
        if (i < explanation.claimants.size()) {
            const QLRegistrationState state = explanation.claimants[i].claimant.record.state;
            const std::string_view mark = stateSymbol(state);
            console.out << '[' << (console.colour ? toned(stateTone(state), mark) : std::string(mark)) << "] ";
        }
        console.out << terminalText(paragraphs[i]) << '\n';
    }
    return finishCommand(console, kSuccess);
}

}  // namespace

int finishCommand(Console& console, int status) {
    if (console.finish) console.finish(status);
    return status;
}

int runCommand(const std::string& command, const std::vector<std::string>& words, Services& services,
               Console& console) {
    if (command == "list") return listCommand(words, services, console);
    if (command == "report") return reportCommand(words, services, console);
    if (command == "explain") return explainCommand(words, services, console);
    if (command == "prefer") return preferCommand(words, services, console);
    // use, default and ignore are pluginkit's own words for the elections.
    if (const std::optional<Election> election = electionFromWord(command))
        return electionCommand(*election, words, services, console);
    if (command == "unregister") return unregisterCommand(words, services, console);
    if (command == "undo") {
        // undo --list is history under the name the user reached for.
        std::vector<std::string> rest;
        bool list = false, optionsEnded = false;
        for (const std::string& word : words) {
            if (!optionsEnded && word == "--list")
                list = true;
            else
                rest.push_back(word);
            optionsEnded = optionsEnded || word == "--";
        }
        if (list) return historyCommand("undo", rest, services, console);
        return undoCommand(words, services, console);
    }
    if (command == "history") return historyCommand(command, words, services, console);
    if (command == "settings") return settingsCommand(words, services, console);
    if (command == "policy") return policyCommand(words, services, console);
    return printedUsageError(console, unknownCommandText(command));
}

int runTessamir(const std::vector<std::string>& argv, Console& console) {
    const ParseOutcome parsed = parseInvocation(argv);
    if (!parsed.invocation) return printedUsageError(console, usageErrorText(parsed.error, {}, parsed.nearMiss));
    const Invocation& inv = *parsed.invocation;
    console.colour = coloursOutput(inv.colour, console.outputIsTerminal, console.noColor, console.term);
    if (inv.help) {
        const std::optional<std::string> help = helpText(inv.command);
        if (!help) return printedUsageError(console, unknownCommandText(inv.command));
        console.out << *help;
        return kSuccess;
    }
    if (inv.version) {
        console.out << "tessamir " << kProductVersion << '\n';
        return kSuccess;
    }
    if (inv.command.empty()) {
        // Nothing asked: what can be asked, where an error goes.
        console.err << overviewText();
        return kUsage;
    }
    try {
        Services services = hostServices(SystemRoot::resolve(inv.systemRoot));
        return runCommand(inv.command, inv.arguments, services, console);
    } catch (const std::exception& e) {
        // Out of memory, most likely with a tool that printed more than fits: a message,
        // not an abort.
        console.err << "tessamir: " << terminalText(inv.command) << " could not complete: " << terminalText(e.what()) << '\n';
        return kFailure;
    }
}

}  // namespace tessamir::cli
