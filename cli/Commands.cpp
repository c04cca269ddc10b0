#include "cli/Commands.h"

#include <ostream>

#include "cli/CommandLine.h"
#include "cli/InventoryText.h"
#include "cli/JsonForm.h"
#include "cli/TerminalText.h"
#include "cli/RepairCommands.h"
#include "engine/Diagnosis.h"
#include "engine/Inventory.h"
#include "engine/ProductMessages.h"
#include "engine/ReportText.h"


namespace tessamir::cli {
namespace {

constexpr const char* kVersion = "0.1.0";

// Prints a product message with its description, ending in exactly one line feed.
void printFailure(Console& console, std::string_view prefix, const std::string& description) {
    console.err << prefix << terminalLines(description);
    if (description.empty() || description.back() != '\n') console.err << '\n';
}

int usageError(Console& console, const std::string& message) {
    console.err << usageErrorText(message);
    return kUsage;
}

int listCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto bad = splitCommandWords(words, {"--json"}, parsed)) return usageError(console, "list: unknown option " + *bad);
    if (!parsed.positional.empty()) return usageError(console, "list takes no arguments");
    const bool json = !parsed.flags.empty();

    auto listing = services.pluginkit->listPreviewExtensions();
    if (!listing) {
        printFailure(console, kInventoryFailedPrefix, listing.error().description);
        return kFailure;
    }
    std::vector<QLExtensionRecord> records = parsePluginkitOutput(*listing);
    if (json) {
        console.out << dumpJson(toJson(records)) << '\n';
        return kSuccess;
    }
    for (QLExtensionRecord& record : records) record = terminalRecord(std::move(record));
    console.out << inventoryLines(records);
    return kSuccess;
}

int reportCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto bad = splitCommandWords(words, {"--json"}, parsed)) return usageError(console, "report: unknown option " + *bad);
    if (parsed.positional.size() > 1) return usageError(console, "report takes at most one file");
    const bool json = !parsed.flags.empty();

    std::optional<std::string> file;
    if (!parsed.positional.empty()) {
        if (parsed.positional.front().empty()) return usageError(console, "report: the file name is empty");
        file = absoluteFilePath(parsed.positional.front());
    }
    QLDiagnosisReport report = diagnoseNow(file, services.diagnosisHost());
    if (json) {
        console.out << dumpJson(toJson(report)) << '\n';
    } else {
        // Moved and written out, not copied: the listing can be large.
        writeReportText(console.out, terminalReport(std::move(report)));
        console.out << '\n';
    }
    return kSuccess;
}

}  // namespace

int runCommand(const std::string& command, const std::vector<std::string>& words, Services& services,
               Console& console) {
    if (command == "list") return listCommand(words, services, console);
    if (command == "report") return reportCommand(words, services, console);
    if (command == "prefer") return preferCommand(words, services, console);
    if (command == "use" || command == "default" || command == "ignore")
        return electionCommand(command, words, services, console);
    if (command == "unregister") return unregisterCommand(words, services, console);
    if (command == "undo") return undoCommand(words, services, console);
    if (command == "settings") return settingsCommand(words, services, console);
    return usageError(console, "unknown command " + command);
}

int runTessamir(const std::vector<std::string>& argv, Console& console) {
    const ParseOutcome parsed = parseInvocation(argv);
    if (!parsed.invocation) return usageError(console, parsed.error);
    const Invocation& inv = *parsed.invocation;
    if (inv.help) {
        console.out << usageText();
        return kSuccess;
    }
    if (inv.version) {
        console.out << "tessamir " << kVersion << '\n';
        return kSuccess;
    }
    try {
        Services services = hostServices(SystemRoot::resolve(inv.systemRoot));
        return runCommand(inv.command, inv.arguments, services, console);
    } catch (const std::exception& e) {
        // Out of memory, most likely with a tool that printed more than fits: a message,
        // not an abort.
        console.err << "tessamir: " << inv.command << " could not complete: " << e.what() << '\n';
        return kFailure;
    }
}

}  // namespace tessamir::cli
