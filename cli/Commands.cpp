#include "cli/Commands.h"

#include <ostream>

#include "cli/CommandLine.h"
#include "cli/InventoryText.h"
#include "cli/JsonForm.h"
#include "engine/Inventory.h"

namespace tessamir::cli {
namespace {

constexpr const char* kVersion = "0.1.0";

// Prints a product message with its description, ending in exactly one line feed.
void printFailure(Console& console, const std::string& prefix, const std::string& description) {
    console.err << prefix << description;
    if (description.empty() || description.back() != '\n') console.err << '\n';
}

int usageError(Console& console, const std::string& message) {
    console.err << "tessamir: " << message << "\n\n" << usageText();
    return kUsage;
}

int listCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto bad = splitCommandWords(words, {"--json"}, parsed)) return usageError(console, "list: unknown option " + *bad);
    if (!parsed.positional.empty()) return usageError(console, "list takes no arguments");
    const bool json = !parsed.flags.empty();

    auto listing = services.pluginkit.listPreviewExtensions();
    if (!listing) {
        printFailure(console, "Couldn't read the Quick Look extension inventory: ", listing.error().description);
        return kFailure;
    }
    const std::vector<QLExtensionRecord> records = parsePluginkitOutput(*listing);
    if (json)
        console.out << dumpJson(toJson(records)) << '\n';
    else
        console.out << inventoryLines(records);
    return kSuccess;
}

}  // namespace

int runCommand(const std::string& command, const std::vector<std::string>& words, Services& services,
               Console& console) {
    if (command == "list") return listCommand(words, services, console);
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
    RealPlugInKitExecutor pluginkit(SystemRoot::resolve(inv.systemRoot));
    Services services{SystemRoot::resolve(inv.systemRoot), pluginkit};
    return runCommand(inv.command, inv.arguments, services, console);
}

}  // namespace tessamir::cli
