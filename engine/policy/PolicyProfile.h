#pragma once

// What an administrator deploys: a configuration profile that delivers a policy as managed
// preferences, and a LaunchAgent that keeps a Mac in line with it. Both are printed, never
// installed.

#include <string>

#include "engine/policy/Policy.h"
#include "platform/plist/PropertyList.h"

namespace tessamir {

// The preferences domain and key a managed policy arrives under.
inline constexpr const char* kPolicyDomain = "com.halverin.Tessamir";
inline constexpr const char* kManagedPolicyKey = "Policy";

struct ProfileOptions {
    std::string identifier = "com.halverin.Tessamir.policy";
    std::string organization;  // left out when empty
    std::string profileUUID;   // upper-case 8-4-4-4-12 hexadecimal
    std::string payloadUUID;
};

// A configuration profile (payload type Configuration, scope User) holding one managed
// preferences payload (com.apple.ManagedClient.preferences) that forces the key Policy of
// the domain com.halverin.Tessamir to the policy.
PropertyList policyProfile(const Policy& policy, const ProfileOptions& options);

// The managed policy inside such a profile's value, as the managed-preferences file holds
// it: nothing when the value holds none.
const PropertyList* managedPolicyIn(const PropertyList& managedPreferences);

// A LaunchAgent that runs "PROGRAM policy apply --managed --yes" at login and every hour.
PropertyList policyLaunchAgent(const std::string& program);
inline constexpr const char* kPolicyAgentLabel = "com.halverin.Tessamir.policy";
// Where the command line lives inside the installed application on a Mac.
inline constexpr const char* kMacCommandLinePath = "/Applications/Tessamir.app/Contents/Helpers/tessamir";

}  // namespace tessamir
