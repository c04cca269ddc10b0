#include "engine/policy/PolicyText.h"

namespace tessamir {

std::string_view policyStateWord(QLRegistrationState state) { return electionWord(electionRestoring(state)); }

std::string policyDifferenceText(const PolicyChange& change) {
    return change.identifier + " is " + std::string(policyStateWord(change.from)) + ", the policy wants " +
           std::string(electionWord(change.to));
}

std::string policyRemovalText(const std::string& path) {
    return path + " is registered, the policy removes DerivedData copies";
}

std::string policyNotInstalledText(const std::string& identifier) {
    return identifier + " is not installed; the policy applies to it once it is";
}

std::string managedReasonText(Election fixed) {
    return "Its election is managed by your organization (" + std::string(electionWord(fixed)) + ").";
}

std::string keptManagedResultText(const std::vector<std::string>& kept) {
    std::string text;
    for (const std::string& identifier : kept) text += (text.empty() ? "" : "; ") + identifier + " " + kKeptManagedText;
    return text.empty() ? text : text + ".";
}

std::string managedRefusalText(const std::string& identifier) {
    return "tessamir: " + identifier +
           " is managed by your organization; its election is kept by policy (run it again with "
           "--override-managed to change it anyway)";
}

std::string policyChangeTitle(const std::string& name) { return "Apply policy " + name; }

}  // namespace tessamir
