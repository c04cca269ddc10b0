#include "cli/RepairCommands.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "engine/text/ChangeText.h"
#include "engine/text/ConfirmationText.h"
#include "engine/Diagnosis.h"
#include "engine/text/ProductMessages.h"
#include "engine/text/Verdict.h"
#include "engine/RepairPlan.h"
#include "engine/SideEffectNotes.h"
#include "system/repair/ListedRepairs.h"
#include "engine/policy/PolicyPlan.h"
#include "engine/policy/PolicyText.h"
#include "system/policy/PolicyFile.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairHistory.h"
#include "system/repair/RepairMessages.h"
#include "system/repair/RepairSnapshot.h"
#include "system/host/SettingsOpener.h"
#include "system/repair/Unregister.h"
#include "system/repair/UnregisterText.h"

namespace tessamir::cli {
namespace {

// The probe opens a preview window: a repair needs only the claimants, not that.
class NoProbe final : public ActiveHandlerProbing {
public:
    ActiveHandlerProbeResult probe(const std::string&, const std::vector<QLExtensionRecord>&, const Cancellation&) override {
        return {};
    }
};

void printLine(std::ostream& stream, const std::string& text) {
    stream << text;
    if (text.empty() || text.back() != '\n') stream << '\n';
}

// The message after a change, laid out on the terminal: the store's notices first, then the
// failure, or what was done and how to undo it.
int reportChange(Console& console, const std::string& done, std::string_view failurePrefix, const RepairOutcome& outcome) {
    const RepairMessages said = repairMessages(failurePrefix, outcome, FrontEnd::commandLine, terminalShown());
    if (said.storeNotice) console.err << *said.storeNotice << '\n';
    if (said.failure) {
        printLine(console.err, *said.failure);
        if (said.undoReach) console.err << *said.undoReach << '\n';
        return kFailure;
    }
    console.out << done;
    if (said.undoHint) {
        console.out << *said.undoHint << '\n';
    } else {
        console.out << '\n';
        if (said.undoReach) console.err << *said.undoReach << '\n';
    }
    if (said.restart) console.err << *said.restart << '\n';
    return kSuccess;
}

}  // namespace

RepairHooks changeHooks(const std::string& command, const Services& services, const CommandWords& parsed,
                        const std::string& diagnosedFile) {
    RepairHooks hooks;
    hooks.madeBy = std::string(kMadeByCommandLine);
    hooks.diagnosedFile = diagnosedFile.substr(diagnosedFile.rfind('/') + 1);
    hooks.turn = ChangeTurn{"tessamir " + command, services.changes->turn().wait};
    hooks.withoutUndo = hasFlag(parsed, "--force-without-undo");
    return hooks;
}

Consent askConsent(Console& console, bool yes) {
    if (yes) return Consent::given;
    if (!console.interactive || !console.in) return Consent::notAsked;
    console.out << "Confirm? [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(*console.in, answer)) return Consent::declined;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" ? Consent::given : Consent::declined;
}

int refuseOrDecline(Console& console, Consent consent, const std::string& command,
                    std::string_view changes) {
    if (consent == Consent::notAsked) {
        console.err << "tessamir: " << command << ' ' << changes << " and needs confirmation; run it again with --yes\n";
        return kUsage;
    }
    console.err << "Nothing changed.\n";
    return kFailure;
}

ShownText terminalShown() {
    return ShownText{[](std::string_view text) { return terminalText(text); },
                     [](std::string_view text) { return terminalLines(text); }};
}

int preferCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto error = splitCommandWords("prefer", words, parsed)) return printedUsageError(console, *error);
    if (parsed.positional.size() != 2) return usageError(console, "prefer", "prefer needs BUNDLE_ID and FILE");
    const std::string& bundleID = parsed.positional[0];
    if (parsed.positional[1].empty()) return usageError(console, "prefer", "prefer: the file name is empty");
    const std::string file = absoluteFilePath(parsed.positional[1]);
    if (auto problem = unexaminableFileText(parsed.positional[1], file)) {
        console.err << *problem;
        return kFailure;
    }

    DiagnosisHost host = services.diagnosisHost();
    host.probe = std::make_shared<NoProbe>();
    const QLDiagnosisReport report = diagnoseNow(file, host);
    if (report.fetchError) {
        printFailure(console, kInventoryFailedPrefix, *report.fetchError);
        return kFailure;
    }
    const std::optional<PreferPlan> plan = planPrefer(report.claimants, bundleID);
    if (!plan) {
        console.err << "tessamir: " << terminalText(bundleID) << " does not claim " << terminalText(file) << '\n';
        if (report.claimants.empty()) {
            console.err << kNoClaimantSentence << ".\n";
        } else {
            console.err << "Its claimants:\n";
            for (const QLClaimant& claimant : report.claimants) console.err << "  " << terminalText(claimant.record.bundleID) << '\n';
        }
        return kUsage;
    }
    const std::vector<QLExtensionRecord>& peers = plan->peersToIgnore;
    const std::string shownID = terminalText(bundleID);
    const bool peersIgnored = std::all_of(peers.begin(), peers.end(), [](const QLExtensionRecord& peer) {
        return peer.state == QLRegistrationState::ignored;
    });
    if (plan->chosen.state == QLRegistrationState::enabled && peersIgnored) {
        console.out << alreadyPreferredText(shownID) << '\n';
        return kSuccess;
    }

    console.out << preferConfirmationTitle(shownID) << "\n\n" << preferConfirmationExplanation(shownID) << '\n';
    if (peers.empty()) console.out << "  " << kNoPeersToIgnore << '\n';
    for (const QLExtensionRecord& peer : peers) {
        console.out << "  " << terminalText(peer.bundleID) << '\n';
        if (auto note = sideEffectNote(peer.bundleID)) console.out << "      " << *note << '\n';
    }
    // The undo hint comes once the change is made.
    console.out << '\n' << withoutUndoButtonSentence(kIgnoreIsAllOrNothing) << '\n';

    const Consent consent = askConsent(console, hasFlag(parsed, "--yes"));
    if (consent != Consent::given) return refuseOrDecline(console, consent, "prefer");

    const RepairOutcome outcome = preferFromListing(*plan, *services.pluginkit, *services.repairTools, *services.defaults,
                                                    services.clock, changeHooks("prefer", services, parsed, file));
    return reportChange(console, preferDoneText(shownID, peers.size()), kApplyRepairFailedPrefix, outcome);
}

int electionCommand(Election election, const std::vector<std::string>& words, Services& services, Console& console) {
    const std::string word(electionWord(election));
    CommandWords parsed;
    // use and default never ask, but take --yes as ignore does.
    if (auto error = splitCommandWords(word, words, parsed, {"--yes", "--override-managed"})) return printedUsageError(console, *error);
    if (parsed.positional.size() != 1) return usageError(console, word, word + " needs one BUNDLE_ID");
    const std::string& bundleID = parsed.positional[0];

    // Only to know the extension and to confirm: the change reads its own listing.
    const std::optional<std::vector<QLExtensionRecord>> records = listedOrFailure(services, console);
    if (!records) return kFailure;
    const auto found = std::find_if(records->begin(), records->end(),
                                    [&](const QLExtensionRecord& candidate) { return candidate.bundleID == bundleID; });
    if (found == records->end()) {
        console.err << "tessamir: no registered Quick Look preview extension is called " << terminalText(bundleID) << '\n';
        return kUsage;
    }
    // The election belongs to the identifier; the copy in use shows its state.
    const QLExtensionRecord* record = &*found;
    if (const QLExtensionRecord* inUse = copyInUse(*records, *record)) record = inUse;
    if (electionRestoring(record->state) == election) {
        console.out << alreadySoText(election, terminalText(bundleID)) << '\n';
        return kSuccess;
    }
    if (!hasFlag(parsed, "--override-managed"))
        if (const std::optional<Policy> managed = readManagedPolicy(services.root, currentUserName()))
            if (fixedElection(planPolicyOn(*managed, *records, services.bundles.get(), services.types.get()), bundleID)) {
                console.err << terminalText(managedRefusalText(bundleID)) << '\n';
                return kUsage;
            }
    if (election == Election::ignore) {
        console.out << terminalText(ignoreConfirmationTitle(bundleID)) << "\n\n"
                    << terminalLines(ignoreConfirmationMessage(bundleID)) << '\n';
        const Consent consent = askConsent(console, hasFlag(parsed, "--yes"));
        if (consent != Consent::given) return refuseOrDecline(console, consent, "ignore");
    }
    const RepairOutcome outcome =
        electionFromListing(*record, election, *services.pluginkit, *services.repairTools, *services.defaults,
                            services.clock, changeHooks(word, services, parsed));
    return reportChange(console, electionDoneText(terminalText(bundleID), election), updateFailedPrefix(terminalText(bundleID)),
                        outcome);
}

int undoCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto error = splitCommandWords("undo", words, parsed)) return printedUsageError(console, *error);
    if (!parsed.positional.empty()) return usageError(console, "undo", "undo takes no arguments");
    RepairHooks hooks;
    hooks.turn = ChangeTurn{"tessamir undo", services.changes->turn().wait};
    const UndoOutcome outcome =
        undoWhatIsStored(std::nullopt, *services.pluginkit, *services.repairTools, *services.defaults, hooks);
    const UndoEnding ending = undoEnding(outcome, FrontEnd::commandLine, terminalShown());
    const UndoMessages& said = ending.said;
    // The store's notices first, as after a change.
    if (said.storeNotice) console.err << *said.storeNotice << '\n';
    if (said.failure) {
        printLine(console.err, *said.failure);
        return kFailure;
    }
    console.out << undidText(historyEntryTitle(outcome.snapshot, [](std::string_view text) { return terminalText(text); }))
                << '\n';
    if (said.restored) console.out << *said.restored << '\n';
    if (said.skipped) console.err << *said.skipped << '\n';
    if (said.restart) console.err << *said.restart << '\n';
    return ending.whole ? kSuccess : kFailure;
}

int unregisterCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto error = splitCommandWords("unregister", words, parsed)) return printedUsageError(console, *error);
    if (parsed.positional.size() != 1) return usageError(console, "unregister", "unregister needs one PATH");
    const std::string& path = parsed.positional[0];
    if (path.empty()) return usageError(console, "unregister", "unregister: the path is empty");
    // Refused before any tool runs: the system's own extensions are never stale.
    if (belongsToMacOS(path)) {
        console.err << "tessamir: " << terminalText(belongsToMacOSMessage(path)) << '\n';
        return kUsage;
    }

    // Only to know the registration and to confirm: the change reads its own listing.
    const std::optional<std::vector<QLExtensionRecord>> records = listedOrFailure(services, console);
    if (!records) return kFailure;
    const std::optional<QLExtensionRecord> record = registrationAtPath(*records, path);
    if (!record) {
        console.err << "tessamir: " << terminalText(notRegisteredAtPathMessage(path)) << '\n';
        return kUsage;
    }
    console.out << terminalText(unregisterConfirmationTitle(record->bundleID)) << "\n\n"
                << terminalText(withoutUndoButtonSentence(unregisterConfirmationMessage(record->bundleID, path)))
                << '\n';
    // The app's current copy is removed only when asked for by --yes, never by a quick "y".
    const bool yes = hasFlag(parsed, "--yes");
    const bool currentCopy = path.starts_with("/Applications/") && !hasStalePath(*record);
    if (currentCopy) console.err << terminalText(currentCopyWarning(path)) << '\n';
    const Consent consent = currentCopy && !yes ? Consent::notAsked : askConsent(console, yes);
    if (consent != Consent::given) return refuseOrDecline(console, consent, "unregister", "changes the plug-in registry");

    const RepairOutcome outcome =
        unregisterFromListing(path, *services.pluginkit, *services.repairTools, *services.defaults, services.clock,
                              changeHooks("unregister", services, parsed));
    return reportChange(console, terminalText(unregisterDoneMessage(path)) + ' ',
                        unregisterFailedPrefix(terminalText(path)), outcome);
}

int settingsCommand(const std::vector<std::string>& words, Services& services, Console& console) {
    CommandWords parsed;
    if (auto error = splitCommandWords("settings", words, parsed)) return printedUsageError(console, *error);
    if (!parsed.positional.empty()) return usageError(console, "settings", "settings takes no arguments");
    if (openExtensionSettings(*services.workspace)) return kSuccess;
    console.err << kExtensionSettingsUnavailable << '\n';
    return kFailure;
}

}  // namespace tessamir::cli
