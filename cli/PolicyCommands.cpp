#include "cli/PolicyCommands.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "cli/JsonForm.h"
#include "cli/RepairCommands.h"
#include "cli/TerminalText.h"
#include "engine/BundleIdentifier.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "engine/policy/Policy.h"
#include "engine/policy/PolicyPlan.h"
#include "engine/policy/PolicyProfile.h"
#include "engine/policy/PolicyText.h"
#include "engine/text/ProductMessages.h"
#include "platform/plist/PropertyListXmlWriter.h"
#include "system/policy/PolicyFile.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairMessages.h"

namespace tessamir::cli {
namespace {

constexpr std::string_view kCommand = "policy";

int usage(Console& console, const std::string& message) { return usageError(console, kCommand, message); }

// An ACTION that is none, with the one within two edits of it.
int unknownSubcommand(Console& console, const std::string& word) {
    std::vector<std::string_view> names;
    for (const SubcommandHelp& action : findCommand(kCommand)->subcommands) names.push_back(action.name);
    console.err << usageErrorText("unknown policy subcommand " + word, kCommand, nearestWithinTwoEdits(word, names));
    return kUsage;
}

// The options that take a value: taken out of the words before the others are split.
struct ValueOptions {
    std::optional<std::string> identifier;
    std::optional<std::string> organization;
};

std::optional<std::string> takeValueOptions(std::vector<std::string>& words, ValueOptions& out) {
    std::vector<std::string> rest;
    bool ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") ended = true;
        std::optional<std::string>* target = nullptr;
        if (!ended && word == "--identifier") target = &out.identifier;
        if (!ended && word == "--organization") target = &out.organization;
        if (!target) {
            rest.push_back(word);
            continue;
        }
        if (i + 1 >= words.size()) return word + " needs a value";
        *target = words[++i];
    }
    words = std::move(rest);
    return std::nullopt;
}

nlohmann::json jsonOf(const PropertyList& value) {
    if (const auto* dict = value.asDictionary()) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& entry : *dict) object[entry.key] = jsonOf(entry.value);
        return object;
    }
    if (const auto* array = value.asArray()) {
        nlohmann::json list = nlohmann::json::array();
        for (const PropertyList& item : *array) list.push_back(jsonOf(item));
        return list;
    }
    if (const auto* text = value.asString()) return *text;
    if (const auto flag = value.asBoolean()) return *flag;
    if (const auto number = value.asInteger()) return *number;
    if (const auto number = value.asReal()) return *number;
    return nullptr;
}

bool printXml(Console& console, const PropertyList& value) {
    Expected<std::string> xml = writeXmlPropertyList(value);
    if (!xml) {
        console.err << "tessamir: " << terminalLines(xml.error().description) << '\n';
        return false;
    }
    console.out << *xml;
    return true;
}

// The policy named on the command line, or the managed one; a failure is printed, with its status.
struct LoadedPolicy {
    std::optional<Policy> policy;  // nothing with status 0: there is no managed policy
    std::string name;
    int status = kSuccess;
};

LoadedPolicy loadPolicy(const CommandWords& parsed, std::size_t firstPositional, Services& services,
                        Console& console) {
    const bool managed = hasFlag(parsed, "--managed");
    const std::size_t given = parsed.positional.size() - firstPositional;
    if (managed == (given == 1) || given > 1) {
        console.err << usageErrorText("policy: give one POLICY file or --managed", kCommand);
        return {std::nullopt, {}, kUsage};
    }
    LoadedPolicy loaded;
    PropertyList value;
    if (managed) {
        loaded.name = "managed by your organization";
        auto read = readManagedPolicyValue(services.root, currentUserName());
        if (!read) {
            console.err << "tessamir: " << terminalLines(read.error().description) << '\n';
            loaded.status = kUsage;
            return loaded;
        }
        if (!*read) return loaded;
        value = std::move(**read);
    } else {
        const std::string& path = parsed.positional[firstPositional];
        loaded.name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        auto read = readPolicyValueFile(path);
        if (!read) {
            console.err << "tessamir: " << terminalLines(read.error().description) << '\n';
            loaded.status = kUsage;
            return loaded;
        }
        value = std::move(*read);
    }
    PolicyReading reading = readPolicy(value);
    if (!reading.problems.empty()) {
        for (const PolicyProblem& problem : reading.problems)
            console.err << "tessamir: " << terminalText(policyProblemText(problem)) << '\n';
        loaded.status = kUsage;
        return loaded;
    }
    loaded.policy = std::move(reading.policy);
    return loaded;
}

PolicyPlan planFor(const Policy& policy, std::vector<QLExtensionRecord> records, Services& services) {
    return planPolicyOn(policy, std::move(records), services.bundles.get(), services.types.get());
}

nlohmann::json resultJson(const PolicyPlan& plan, const std::vector<std::string>& errors) {
    nlohmann::json changes = nlohmann::json::array();
    for (const PolicyChange& change : plan.changes)
        changes.push_back({{"identifier", change.identifier},
                           {"from", std::string(policyStateWord(change.from))},
                           {"to", std::string(electionWord(change.to))}});
    return {{"compliant", plan.compliant()},
            {"changes", changes},
            {"removed", plan.removals},
            {"notInstalled", plan.notInstalled},
            {"errors", errors}};
}

int refuseContradictions(const PolicyPlan& plan, Console& console) {
    for (const PolicyProblem& problem : plan.contradictions)
        console.err << "tessamir: " << terminalText(policyProblemText(problem)) << '\n';
    return kUsage;
}

void printPlan(Console& console, const PolicyPlan& plan) {
    for (const PolicyChange& change : plan.changes) console.out << terminalText(policyDifferenceText(change)) << '\n';
    for (const std::string& path : plan.removals) console.out << terminalText(policyRemovalText(path)) << '\n';
    for (const std::string& id : plan.notInstalled) console.out << terminalText(policyNotInstalledText(id)) << '\n';
}

int checkCommand(const CommandWords& parsed, Services& services, Console& console) {
    LoadedPolicy loaded = loadPolicy(parsed, 1, services, console);
    if (loaded.status != kSuccess) return loaded.status;
    const bool json = hasFlag(parsed, "--json");
    if (!loaded.policy) {
        // No managed policy: nothing is asked of this Mac.
        if (json) console.out << dumpJson(resultJson({}, {})) << '\n';
        else console.out << kPolicyCompliantText << '\n';
        return kSuccess;
    }
    auto records = listedOrFailure(services, console);
    if (!records) return kFailure;
    const PolicyPlan plan = planFor(*loaded.policy, std::move(*records), services);
    if (!plan.contradictions.empty()) return refuseContradictions(plan, console);
    if (json) {
        console.out << dumpJson(resultJson(plan, {})) << '\n';
    } else {
        printPlan(console, plan);
        if (plan.compliant()) console.out << kPolicyCompliantText << '\n';
    }
    return plan.compliant() ? kSuccess : kNotCompliant;
}

int applyCommand(const CommandWords& parsed, Services& services, Console& console) {
    LoadedPolicy loaded = loadPolicy(parsed, 1, services, console);
    if (loaded.status != kSuccess) return loaded.status;
    const bool json = hasFlag(parsed, "--json");
    const bool dryRun = hasFlag(parsed, "--dry-run");
    PolicyPlan plan;
    if (loaded.policy) {
        auto records = listedOrFailure(services, console);
        if (!records) return kFailure;
        plan = planFor(*loaded.policy, std::move(*records), services);
        if (!plan.contradictions.empty()) return refuseContradictions(plan, console);
    }
    if (plan.compliant()) {
        if (json) console.out << dumpJson(resultJson(plan, {})) << '\n';
        else {
            printPlan(console, plan);
            console.out << kPolicyAlreadyText << '\n';
        }
        return kSuccess;
    }
    if (!json) printPlan(console, plan);
    if (dryRun) {
        if (json) console.out << dumpJson(resultJson(plan, {})) << '\n';
        return kSuccess;
    }
    const bool ignores = std::any_of(plan.changes.begin(), plan.changes.end(),
                                     [](const PolicyChange& c) { return c.to == Election::ignore; });
    if (ignores || !plan.removals.empty()) {
        const Consent consent = askConsent(console, hasFlag(parsed, "--yes"));
        if (consent != Consent::given) return refuseOrDecline(console, consent, "policy apply");
    }
    // The change plans again on the listing it reads in its turn, and makes that plan.
    const RepairHooks hooks = changeHooks("policy apply", services, parsed);
    const PolicyRepair repair = policyFromListing(*loaded.policy, loaded.name, *services.pluginkit, services.bundles.get(),
                                                  services.types.get(), *services.repairTools, *services.defaults,
                                                  services.clock, hooks);
    const RepairOutcome& outcome = repair.outcome;
    const RepairMessages said = repairMessages("tessamir: " + policyChangeTitle(loaded.name) + " failed: ", outcome,
                                               FrontEnd::commandLine, terminalShown());
    std::vector<std::string> errors;
    if (said.failure) errors.push_back(*said.failure);
    if (json) {
        nlohmann::json result = resultJson(repair.plan, errors);
        result["compliant"] = outcome.succeeded();
        if (!outcome.succeeded() && !outcome.partiallyApplied) result["removed"] = nlohmann::json::array();
        console.out << dumpJson(result) << '\n';
    }
    if (said.storeNotice) console.err << *said.storeNotice << '\n';
    if (said.failure) {
        if (!json) console.err << *said.failure << (said.failure->ends_with('\n') ? "" : "\n");
        if (said.undoReach) console.err << *said.undoReach << '\n';
        return kFailure;
    }
    if (!json) {
        if (repair.plan.compliant()) console.out << kPolicyAlreadyText << '\n';
        else if (said.undoHint) console.out << terminalText(policyChangeTitle(loaded.name)) << ": done. \"tessamir undo\" undoes it.\n";
        else console.out << terminalText(policyChangeTitle(loaded.name)) << ": done.\n";
    }
    if (said.undoReach) console.err << *said.undoReach << '\n';
    if (said.restart) console.err << *said.restart << '\n';
    return kSuccess;
}

int exportCommand(const CommandWords& parsed, Services& services, Console& console) {
    if (parsed.positional.size() != 1) return usage(console, "policy export takes no arguments");
    auto records = listedOrFailure(services, console);
    if (!records) return kFailure;
    const PropertyList value = policyValue(exportPolicy(*records));
    if (hasFlag(parsed, "--json")) {
        console.out << jsonOf(value).dump(2) << '\n';
        return kSuccess;
    }
    return printXml(console, value) ? kSuccess : kFailure;
}

// An upper-case 8-4-4-4-12 random (version 4) UUID from the system's random source.
std::string randomUuid(std::random_device& source) {
    unsigned char bytes[16];
    for (std::size_t i = 0; i < sizeof bytes; i += 4) {
        const unsigned int word = source();
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string out;
    char hex[3];
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        out += hex;
    }
    return out;
}

int profileCommand(const CommandWords& parsed, const ValueOptions& values, Services& services, Console& console) {
    LoadedPolicy loaded = loadPolicy(parsed, 1, services, console);
    if (loaded.status != kSuccess) return loaded.status;
    if (!loaded.policy) {
        console.err << "tessamir: there is no managed policy to make a profile of\n";
        return kFailure;
    }
    ProfileOptions options;
    if (values.identifier) {
        if (!isValidBundleIdentifier(*values.identifier))
            return usage(console, "policy profile: --identifier " + *values.identifier + " is no reverse-DNS identifier");
        options.identifier = *values.identifier;
    }
    if (values.organization) options.organization = *values.organization;
    std::random_device source;
    options.profileUUID = randomUuid(source);
    options.payloadUUID = randomUuid(source);
    return printXml(console, policyProfile(*loaded.policy, options)) ? kSuccess : kFailure;
}

int agentCommand(const CommandWords& parsed, Console& console) {
    if (parsed.positional.size() != 1) return usage(console, "policy agent takes no arguments");
    return printXml(console, policyLaunchAgent(kMacCommandLinePath)) ? kSuccess : kFailure;
}

}  // namespace

int policyCommand(const std::vector<std::string>& givenWords, Services& services, Console& console) {
    std::vector<std::string> words = givenWords;
    ValueOptions values;
    if (auto error = takeValueOptions(words, values)) return usage(console, "policy: " + *error);
    CommandWords parsed;
    if (auto error = splitCommandWords(kCommand, words, parsed)) {
        console.err << *error;
        return kUsage;
    }
    if (parsed.positional.empty()) return usage(console, "policy needs a subcommand: check, apply, export, profile or agent");
    const std::string& sub = parsed.positional.front();
    if ((values.identifier || values.organization) && sub != "profile")
        return usage(console, "policy " + sub + ": --identifier and --organization belong to policy profile");
    if (sub == "check") return checkCommand(parsed, services, console);
    if (sub == "apply") return applyCommand(parsed, services, console);
    if (sub == "export") return exportCommand(parsed, services, console);
    if (sub == "profile") return profileCommand(parsed, values, services, console);
    if (sub == "agent") return agentCommand(parsed, console);
    return unknownSubcommand(console, sub);
}

}  // namespace tessamir::cli
