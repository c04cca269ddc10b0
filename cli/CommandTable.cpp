#include "cli/CommandTable.h"

#include <algorithm>

namespace tessamir::cli {
namespace {

constexpr OptionHelp kJsonList[] = {
    {"--json", "print one JSON array of objects with the members bundleID, state (enabled, ignored or "
               "unmarked), version and path (null when absent)"},
    {"--generators", "list the older Quick Look generator plug-ins (qlmanage -m plugins) instead: type, "
                     "path and version; with --json objects with the members type, path, version (null "
                     "when absent) and loaded"},
};
constexpr OptionHelp kNoProbe = {"--no-probe", "diagnose without opening a preview of FILE"};
constexpr OptionHelp kJsonReport[] = {
    {"--json", "print the report as one JSON object with the members fileURL, records, claimants, "
               "typeTree, verdict, activeHandler, rawPluginkit, fetchError and generators"},
    kNoProbe,
};
constexpr OptionHelp kJsonExplain[] = {
    {"--json", "print one JSON object: the file's type tree, each claimant with its matched type, "
               "level, broad flag and paragraph, the other declarations of the file's extension, the "
               "generators, what was seen serving and the closing note"},
    kNoProbe,
};
// Every change offers it; usage lines leave it out for width, and the overview names it.
constexpr OptionHelp kForceWithoutUndoOption = {
    "--force-without-undo", "make the change even when its undo cannot be saved first (without it "
                            "the change is refused then, and nothing changes)"};
constexpr OptionHelp kUndoList[] = {
    {"--list", "list the changes that can be undone instead, as history does"},
};
constexpr OptionHelp kJsonHistory[] = {
    {"--json", "print one JSON array of objects with the members createdAt (seconds since 2001), kind "
               "(prefer, use, default, ignore, unregister, policy; null when not known), subject, "
               "appName, file, by (window or commandLine; null when not known), states and "
               "registrations"},
};
constexpr OptionHelp kYesOption = {"--yes", "make the change without asking"};
constexpr OptionHelp kOverrideManagedOption = {
    "--override-managed", "change the election even where the policy managed by your "
                          "organisation fixes it (without it the change is refused, exit 2)"};
constexpr OptionHelp kYes[] = {kYesOption, kForceWithoutUndoOption};
constexpr OptionHelp kIgnoreOptions[] = {kYesOption, kOverrideManagedOption, kForceWithoutUndoOption};
constexpr OptionHelp kElectionOptions[] = {kOverrideManagedOption, kForceWithoutUndoOption};

constexpr OptionHelp kPolicyOptions[] = {
    {"--json", "print one JSON object: check gives compliant, changes (identifier, from, to), removed, "
               "notInstalled and errors; export gives the policy as JSON instead of a property list"},
    {"--managed", "read the policy the organisation manages instead of POLICY (read-only)"},
    {"--dry-run", "apply: print what it would change, and change nothing"},
    {"--yes", "apply: make the changes without asking; without it, ignores are confirmed at a "
              "terminal and refused elsewhere"},
    {"--identifier ID", "profile: the profile's identifier, a reverse-DNS name"},
    {"--organization NAME", "profile: the organisation the profile names"},
    kForceWithoutUndoOption,
};
constexpr SubcommandHelp kPolicyActions[] = {
    {"check", "print how this Mac differs from the policy; exit 3 when it does"},
    {"apply", "make the differences as one repair that undo takes back"},
    {"export", "print this Mac's own elections as a policy"},
    {"profile", "print a configuration profile that delivers the policy"},
    {"agent", "print a LaunchAgent that applies the managed policy"},
};

constexpr CommandHelp kCommands[] = {
    {"list", "list [--generators] [--json]", "the registered Quick Look preview extensions",
     "Lists the registered Quick Look preview extensions in listing order, one line each: the "
     "election state (+ use, - ignore, ? no election), the bundle identifier with its version in "
     "parentheses, and the bundle's path. With --generators it lists the older generator plug-ins "
     "instead, in the preview tool's order; macOS 15 and later no longer list or use them.",
     kJsonList},
    {"report", "report [FILE] [--json] [--no-probe]", "diagnose which extension previews FILE, and why",
     "Diagnoses FILE: which registered extensions claim its type (used first, then those with no "
     "election, then the ignored), which extension process was seen serving its preview (a preview "
     "is opened with qlmanage -p and closed again), a one-paragraph verdict, and the raw pluginkit "
     "listing. Without FILE it reports the inventory alone. Once it printed a report it exits 0: a "
     "failure to read the inventory is part of the report.",
     kJsonReport},
    {"explain", "explain FILE [--json] [--no-probe]", "why each extension claims FILE, most specific first",
     "Explains, one paragraph per claimant and most specific first, which of FILE's types each "
     "extension declares, how many conformance steps above FILE's own type that type stands, and "
     "whether it is a broad claim that covers whole families of files. When other types declare "
     "FILE's extension too, it names them and their apps: macOS picks one, and claims of the others "
     "do not match. It names the older generator plug-ins that claim "
     "the file too, and ends with the extension seen serving the preview and, where that is not the "
     "most specific claimant, says so.",
     kJsonExplain},
    {"prefer", "prefer BUNDLE_ID FILE [--yes]", "elect BUNDLE_ID for FILE and ignore the other claimants",
     "Elects BUNDLE_ID for FILE and ignores every other extension that claims FILE's type, then "
     "restarts Quick Look. It first shows what it will do: the extensions to be ignored, with a "
     "warning where one previews whole families of other types. At a terminal it asks Confirm? [y/N]; "
     "elsewhere it needs --yes. \"tessamir undo\" undoes it.",
     kYes},
    {"use", "use BUNDLE_ID", "elect the extension",
     "Elects the extension (pluginkit -e use), then restarts Quick Look. \"tessamir undo\" undoes it.",
     kElectionOptions},
    {"default", "default BUNDLE_ID", "remove the extension's election",
     "Removes the extension's election (pluginkit -e default), so that the system chooses again, then "
     "restarts Quick Look. \"tessamir undo\" undoes it.",
     kElectionOptions},
    {"ignore", "ignore BUNDLE_ID [--yes]", "ignore the extension for every type it previews",
     "Ignores the extension for every file type it previews (pluginkit -e ignore), then restarts Quick "
     "Look. It first says what that means, with a warning where the extension previews whole "
     "families of other types. At a terminal it asks Confirm? [y/N]; elsewhere it needs --yes. "
     "\"tessamir undo\" undoes it.",
     kIgnoreOptions},
    {"unregister", "unregister PATH [--yes]", "remove the registration of a stale copy",
     "Removes the registration of the extension bundle at PATH, as list shows it (pluginkit -r), then "
     "restarts Quick Look: for an old copy, such as a DerivedData build or an app left in Downloads, "
     "that stays registered and wins. Its app may register it again while the copy exists. It first "
     "says what it will do; at a terminal it asks Confirm? [y/N]; elsewhere it needs --yes. \"tessamir "
     "undo\" adds the registration back and restores its election.",
     kYes},
    {"undo", "undo [--list]", "undo the last repair, also one made by an earlier run",
     "Puts back the elections that the last repair changed, also one made by an earlier run or by the "
     "application, then restarts Quick Look, and names what it undid (Undid: TITLE.). Every repair "
     "saves the elections it changes in the user defaults before it changes the first, and is refused "
     "when that cannot be done; the last 20 are kept, so undo can be run again to walk further back. What "
     "can no longer be restored (an extension since deleted) is named and passed over, and undo then exits "
     "1. With none saved it says \"Nothing to undo.\" and exits 1.",
     kUndoList},
    {"history", "history [--json]", "the changes that undo can take back, newest first",
     "Lists the changes that undo can take back, newest first, one line each: when it was made (local "
     "time), what it was, and how many states it restores. The last 20 changes of either the "
     "application or the command line are kept.",
     kJsonHistory},
    {"policy", "policy ACTION [FILE] [--managed] [--json]",
     "check or export a policy, make a profile or agent",
     "ACTION is check, apply, export, profile or agent; FILE is the policy. \"policy apply FILE\" makes "
     "the differences as one repair that one \"tessamir undo\" takes back, then restarts Quick Look; a "
     "second run says \"Already in line with the policy.\" With --dry-run it only prints what it "
     "would do; off a terminal ignores need --yes. "
     "Works with an organisation's policy, a JSON object or property list naming elections, preferred "
     "extensions per type and whether DerivedData copies are removed. \"policy check FILE\" changes "
     "nothing: it prints each difference and exits 0 when the Mac is in line with the policy, 3 when "
     "not. \"policy export\" prints this Mac's own elections as a policy. \"policy profile FILE\" "
     "prints a configuration profile that delivers the policy as managed preferences of "
     "com.halverin.Tessamir (--identifier ID and --organization NAME name it); it never installs "
     "it. \"policy agent\" prints a LaunchAgent that applies the managed policy at login and every hour. A wrong policy is refused with its place and exit 2. "
     "use, default and ignore refuse an extension whose election the managed policy fixes, with exit 2, "
     "unless --override-managed is given.",
     kPolicyOptions, kPolicyActions},
    {"settings", "settings", "open the system's extension settings",
     "Opens the system's extension settings, where Quick Look extensions can also be turned on and off. "
     "Not available on Linux.",
     {}},
    {"help", "help [COMMAND]", "the usage of every command, or of COMMAND",
     "Prints the usage of every command, or that command's usage, description and options, as "
     "tessamir COMMAND --help does.",
     {}},
};

constexpr OptionHelp kProgramOptions[] = {
    {"--system-root DIR", "the Mac to read, before or after the command\n(default $TESSAMIR_SYSTEM_ROOT, else /)",
     "the Mac to work on, given before or after the command; its tools are run from under DIR. "
     "Without it, $TESSAMIR_SYSTEM_ROOT, else /.", true},
    {"--color WHEN", "colour the state marks and stale paths: always, never, or\n"
                     "auto (the default): on a terminal, unless NO_COLOR is set\nor TERM=dumb",
     "colour the state marks (+ green, - red, ? and = dim) and the stale paths (yellow) of list, "
     "report and explain, before or after the command. auto, the default, colours only a terminal, "
     "and nothing when NO_COLOR is set and not empty or TERM is dumb; always and never are what they "
     "say, whatever the environment. JSON is never coloured.", true},
    {"-h, --help", "this text",
     "print the usage of every command and exit 0. With a command (tessamir COMMAND --help, or "
     "tessamir help COMMAND), print that command's usage, description and options.", true},
    {"--version", "the program's version"},
};

}  // namespace

std::span<const CommandHelp> commandTable() { return kCommands; }

std::span<const OptionHelp> programOptions() { return kProgramOptions; }

const SubcommandHelp* findSubcommand(const CommandHelp& command, std::string_view name) {
    const auto found = std::find_if(command.subcommands.begin(), command.subcommands.end(),
                                    [name](const SubcommandHelp& s) { return s.name == name; });
    return found == command.subcommands.end() ? nullptr : &*found;
}

const CommandHelp* findCommand(std::string_view name) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [name](const CommandHelp& c) { return c.name == name; });
    return found == std::end(kCommands) ? nullptr : &*found;
}

}  // namespace tessamir::cli
