#pragma once

// Reading a policy from an administrator's file or from managed preferences. A policy is a
// JSON object or a property list (XML or binary) of the same structure.

#include <string>
#include <string_view>
#include <vector>

#include "engine/HostFiles.h"
#include "engine/Inventory.h"
#include "engine/policy/Policy.h"
#include "platform/Expected.h"
#include "platform/SystemRoot.h"

namespace tessamir {

inline constexpr const char* kPolicyErrorDomain = "Policy";

// The value of a policy's bytes: "bplist00" or a first non-blank "<" is a property list,
// anything else JSON. Over 1 MiB, nested over 512 levels, a JSON object with a key given
// twice, or bytes of neither form fail (code 0) with a description of what is wrong.
Expected<PropertyList> policyValueFromBytes(std::string_view bytes);

// The value of a policy file; failures name the path, with the system's reason.
Expected<PropertyList> readPolicyValueFile(const std::string& path);

// The managed-preferences files that may hold the organisation's policy, the user's first:
// R/Library/Managed Preferences/USER/com.halverin.Tessamir.plist, then the one for every user.
std::vector<std::string> managedPreferencesFiles(const SystemRoot& root, const std::string& userName);

// The managed policy's value: from the first of those files that exists. Nothing (no error)
// when none exists or the one found holds no Policy key; a file that cannot be read or holds
// no property list is an error naming it.
Expected<std::optional<PropertyList>> readManagedPolicyValue(const SystemRoot& root, const std::string& userName);

// The managed policy when one is delivered and can be used; nothing otherwise, so that a
// front end honours only a policy it can read whole.
std::optional<Policy> readManagedPolicy(const SystemRoot& root, const std::string& userName);

// What the managed policy fixes on this Mac (PolicyPlan::fixed, planned on records), so that
// a front end keeps those elections: empty when no usable managed policy is delivered.
// Reads files: never on a window's own thread.
std::vector<PolicyElection> managedElections(const SystemRoot& root, const std::string& userName,
                                             const std::vector<QLExtensionRecord>& records, const BundleFiles* bundles,
                                             const FileTypes* types);

// The name of the user who runs this process, as managed preferences are filed under it.
std::string currentUserName();

}  // namespace tessamir
