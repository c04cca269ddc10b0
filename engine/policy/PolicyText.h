#pragma once

// The sentences of policy check and apply, composed once for every front end.

#include <string>
#include <vector>

#include "engine/policy/PolicyPlan.h"

namespace tessamir {

// "com.x is use, the policy wants ignore"
std::string policyDifferenceText(const PolicyChange& change);
// "PATH is registered, the policy removes DerivedData copies"
std::string policyRemovalText(const std::string& path);
// "com.x is not installed; the policy applies to it once it is"
std::string policyNotInstalledText(const std::string& identifier);

inline constexpr const char* kPolicyCompliantText = "In line with the policy.";
inline constexpr const char* kPolicyAlreadyText = "Already in line with the policy.";

// The word of a state as the policy spells it: use, ignore, default.
std::string_view policyStateWord(QLRegistrationState state);

// An election the organisation's managed policy fixes: the caption of its row, and why a
// change to it is refused or left alone.
inline constexpr const char* kManagedCaption = "Managed by your organization";
inline constexpr const char* kKeptManagedText = "kept: managed by your organization";
// Why a row's Use, Default and Ignore are off: "Its election is managed by your
// organization (ignore)."
std::string managedReasonText(Election fixed);
// After a Prefer that left managed elections alone: "com.x kept: managed by your
// organization." (each identifier, "; " between them); empty when nothing was kept.
std::string keptManagedResultText(const std::vector<std::string>& kept);
// "tessamir: com.x is managed by your organization; ... --override-managed ..."
std::string managedRefusalText(const std::string& identifier);

// "Apply policy NAME", the change's title in the history.
std::string policyChangeTitle(const std::string& name);

}  // namespace tessamir
