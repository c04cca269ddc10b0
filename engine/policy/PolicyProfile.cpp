#include "engine/policy/PolicyProfile.h"

#include <utility>

namespace tessamir {

namespace {

PropertyList dictionary(std::initializer_list<std::pair<const char*, PropertyList>> entries) {
    PropertyListDictionary d;
    for (const auto& [key, value] : entries) d.set(key, value);
    return PropertyList(std::move(d));
}

}  // namespace

PropertyList policyProfile(const Policy& policy, const ProfileOptions& options) {
    // Apple's managed preferences payload: domain > Forced > mcx_preference_settings.
    PropertyList settings = dictionary({{kManagedPolicyKey, policyValue(policy)}});
    PropertyList forced = dictionary({{"mcx_preference_settings", std::move(settings)}});
    PropertyList domain = dictionary({{"Forced", PropertyList(PropertyListArray{std::move(forced)})}});
    PropertyList payload = dictionary({
        {"PayloadContent", dictionary({{kPolicyDomain, std::move(domain)}})},
        {"PayloadDisplayName", "Tessamir preview extension policy"},
        {"PayloadIdentifier", PropertyList(options.identifier + ".preferences")},
        {"PayloadType", "com.apple.ManagedClient.preferences"},
        {"PayloadUUID", PropertyList(options.payloadUUID)},
        {"PayloadVersion", PropertyList::integer(1)},
    });
    PropertyListDictionary profile;
    profile.set("PayloadContent", PropertyList(PropertyListArray{std::move(payload)}));
    profile.set("PayloadDescription",
                PropertyList("Which Quick Look preview extensions Tessamir elects, ignores and removes."));
    profile.set("PayloadDisplayName", PropertyList("Tessamir preview extension policy"));
    profile.set("PayloadIdentifier", PropertyList(options.identifier));
    if (!options.organization.empty()) profile.set("PayloadOrganization", PropertyList(options.organization));
    profile.set("PayloadScope", PropertyList("User"));
    profile.set("PayloadType", PropertyList("Configuration"));
    profile.set("PayloadUUID", PropertyList(options.profileUUID));
    profile.set("PayloadVersion", PropertyList::integer(1));
    return PropertyList(std::move(profile));
}

const PropertyList* managedPolicyIn(const PropertyList& managedPreferences) {
    return managedPreferences.find(kManagedPolicyKey);
}

PropertyList policyLaunchAgent(const std::string& program) {
    PropertyListArray arguments{PropertyList(program), "policy", "apply", "--managed", "--yes"};
    PropertyListDictionary agent;
    agent.set("Label", PropertyList(kPolicyAgentLabel));
    agent.set("ProgramArguments", PropertyList(std::move(arguments)));
    agent.set("RunAtLoad", PropertyList::boolean(true));
    agent.set("StartInterval", PropertyList::integer(3600));
    agent.set("ProcessType", PropertyList("Background"));
    return PropertyList(std::move(agent));
}

}  // namespace tessamir
