#include "engine/policy/Policy.h"

#include <map>
#include <optional>
#include <utility>

#include "engine/BundleIdentifier.h"

namespace tessamir {

namespace {

constexpr const char* kVersionKey = "tessamirPolicy";
constexpr const char* kElectionsKey = "elections";
constexpr const char* kPreferKey = "prefer";
constexpr const char* kRemoveKey = "removeDerivedDataCopies";

class Checker {
public:
    explicit Checker(PolicyReading& out) : out_(out) {}

    void problem(std::string place, std::string message) {
        out_.problems.push_back({std::move(place), std::move(message)});
    }

    void version(const PropertyList* value) {
        const std::string place = policyPlace("", kVersionKey);
        if (value == nullptr) return problem(place, "missing; this Tessamir reads version 1");
        const std::optional<std::int64_t> number = value->asInteger();
        if (!number) return problem(place, "expected the number 1");
        if (*number != kPolicyVersion)
            problem(place, "unknown version " + std::to_string(*number) + "; this Tessamir reads version 1");
    }

    void elections(const PropertyList& value) {
        const std::string place = policyPlace("", kElectionsKey);
        const PropertyListDictionary* dictionary = value.asDictionary();
        if (dictionary == nullptr) return problem(place, "expected an object of identifiers and elections");
        for (const auto& entry : *dictionary) {
            if (!counted(place)) return;
            const std::string at = policyPlace(place, entry.key);
            if (!isValidBundleIdentifier(entry.key)) {
                problem(at, "not a valid bundle identifier");
                continue;
            }
            const std::string* word = entry.value.asString();
            const std::optional<Election> election = word ? electionFromWord(*word) : std::nullopt;
            if (!election) {
                problem(at, "expected use, ignore or default");
                continue;
            }
            electedAt_[entry.key] = {at, *election};
            out_.policy.elections.push_back({entry.key, *election});
        }
    }

    void prefer(const PropertyList& value) {
        const std::string place = policyPlace("", kPreferKey);
        const PropertyListArray* array = value.asArray();
        if (array == nullptr) return problem(place, "expected an array of {type, extension} objects");
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (!counted(place)) return;
            preference((*array)[i], policyPlace(place, std::to_string(i)));
        }
    }

    void removeDerivedData(const PropertyList& value) {
        const std::optional<bool> flag = value.asBoolean();
        if (!flag) return problem(policyPlace("", kRemoveKey), "expected true or false");
        out_.policy.removeDerivedDataCopies = *flag;
    }

    // Contradictions within the policy itself, named by both places.
    void contradictions() {
        std::map<std::string, std::pair<std::string, std::string>> preferredFor;  // type -> (extension, place)
        for (std::size_t i = 0; i < out_.policy.prefer.size(); ++i) {
            const PolicyPreference& p = out_.policy.prefer[i];
            const std::string place = preferPlaces_[i];
            const auto elected = electedAt_.find(p.extension);
            if (elected != electedAt_.end() && elected->second.second != Election::use)
                problem(elected->second.first + " and " + place + "/extension",
                        "contradict: " + p.extension + " is both " +
                            std::string(electionWord(elected->second.second)) + " and use");
            const auto [it, fresh] = preferredFor.try_emplace(p.type, p.extension, place);
            if (!fresh && it->second.first != p.extension)
                problem(it->second.second + " and " + place,
                        "contradict: both choose the extension for " + p.type + " (" + it->second.first + ", " +
                            p.extension + ")");
        }
    }

private:
    // Counts one entry; past the cap one problem is named and reading stops.
    bool counted(const std::string& place) {
        if (++entries_ <= kPolicyMaxEntries) return true;
        if (!overCap_) problem(place, "more than 10,000 entries");
        overCap_ = true;
        return false;
    }

    void preference(const PropertyList& value, const std::string& place) {
        const PropertyListDictionary* dictionary = value.asDictionary();
        if (dictionary == nullptr) return problem(place, "expected an object with type and extension");
        bool usable = true;
        for (const auto& entry : *dictionary)
            if (entry.key != "type" && entry.key != "extension") {
                problem(policyPlace(place, entry.key), "unknown key; expected type and extension");
                usable = false;
            }
        const std::optional<std::string> type = identifier(dictionary->find("type"), place + "/type", "type");
        const std::optional<std::string> extension =
            identifier(dictionary->find("extension"), place + "/extension", "bundle");
        if (!usable || !type || !extension) return;
        out_.policy.prefer.push_back({*type, *extension});
        preferPlaces_.push_back(place);
    }

    std::optional<std::string> identifier(const PropertyList* value, const std::string& place, const char* kind) {
        if (value == nullptr) {
            problem(place, "missing");
            return std::nullopt;
        }
        const std::string* text = value->asString();
        if (text == nullptr || !isValidBundleIdentifier(*text)) {
            problem(place, std::string("not a valid ") + kind + " identifier");
            return std::nullopt;
        }
        return *text;
    }

    PolicyReading& out_;
    std::map<std::string, std::pair<std::string, Election>> electedAt_;  // identifier -> (place, election)
    std::vector<std::string> preferPlaces_;
    std::size_t entries_ = 0;
    bool overCap_ = false;
};

}  // namespace

std::string policyProblemText(const PolicyProblem& problem) { return problem.place + ": " + problem.message; }

std::string policyPlace(const std::string& parent, const std::string& key) {
    std::string place = parent + "/";
    for (char c : key) {
        if (c == '~') place += "~0";
        else if (c == '/') place += "~1";
        else place += c;
    }
    return place;
}

PolicyReading readPolicy(const PropertyList& value) {
    PolicyReading out;
    Checker check(out);
    const PropertyListDictionary* top = value.asDictionary();
    if (top == nullptr) {
        check.problem("/", "expected an object with tessamirPolicy");
        return out;
    }
    check.version(top->find(kVersionKey));
    for (const auto& entry : *top) {
        if (entry.key == kVersionKey) continue;
        if (entry.key == kElectionsKey) check.elections(entry.value);
        else if (entry.key == kPreferKey) check.prefer(entry.value);
        else if (entry.key == kRemoveKey) check.removeDerivedData(entry.value);
        else
            check.problem(policyPlace("", entry.key),
                          "unknown key; expected tessamirPolicy, elections, prefer or removeDerivedDataCopies");
    }
    check.contradictions();
    return out;
}

PropertyList policyValue(const Policy& policy) {
    PropertyListDictionary top;
    top.set(kVersionKey, PropertyList::integer(kPolicyVersion));
    if (!policy.elections.empty()) {
        PropertyListDictionary elections;
        for (const PolicyElection& e : policy.elections)
            elections.set(e.identifier, PropertyList(std::string(electionWord(e.election))));
        top.set(kElectionsKey, PropertyList(std::move(elections)));
    }
    if (!policy.prefer.empty()) {
        PropertyListArray prefer;
        for (const PolicyPreference& p : policy.prefer) {
            PropertyListDictionary entry;
            entry.set("type", PropertyList(p.type));
            entry.set("extension", PropertyList(p.extension));
            prefer.emplace_back(std::move(entry));
        }
        top.set(kPreferKey, PropertyList(std::move(prefer)));
    }
    if (policy.removeDerivedDataCopies) top.set(kRemoveKey, PropertyList::boolean(true));
    return PropertyList(std::move(top));
}

}  // namespace tessamir
