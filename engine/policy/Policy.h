#pragma once

// An organisation's policy for the preview extensions of a Mac: elections per identifier,
// preferred extensions per type, and whether Xcode's DerivedData copies are removed. It is
// read from a property-list value (a JSON policy is turned into one first), checked whole
// before anything runs, so a wrong policy changes nothing.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/Election.h"
#include "platform/plist/PropertyList.h"

namespace tessamir {

inline constexpr std::int64_t kPolicyVersion = 1;
inline constexpr std::size_t kPolicyMaxBytes = 1024 * 1024;
inline constexpr std::size_t kPolicyMaxEntries = 10'000;

struct PolicyElection {
    std::string identifier;
    Election election = Election::use;
    friend bool operator==(const PolicyElection&, const PolicyElection&) = default;
};

struct PolicyPreference {
    std::string type;
    std::string extension;
    friend bool operator==(const PolicyPreference&, const PolicyPreference&) = default;
};

struct Policy {
    std::vector<PolicyElection> elections;  // in the policy's order
    std::vector<PolicyPreference> prefer;
    bool removeDerivedDataCopies = false;
    friend bool operator==(const Policy&, const Policy&) = default;
};

// One fault of a policy: where it is (a JSON pointer such as "/elections/com.x", or two of
// them for a contradiction) and what is wrong there.
struct PolicyProblem {
    std::string place;
    std::string message;
    friend bool operator==(const PolicyProblem&, const PolicyProblem&) = default;
};

// "PLACE: MESSAGE".
std::string policyProblemText(const PolicyProblem& problem);

// The JSON pointer of a key below a place: "/elections" + "com.x" = "/elections/com.x",
// with "~" and "/" escaped as the pointer syntax wants.
std::string policyPlace(const std::string& parent, const std::string& key);

struct PolicyReading {
    Policy policy;
    std::vector<PolicyProblem> problems;  // empty when the policy can be used
};

// Checks and reads a policy value. Every problem is listed, in the policy's order, the
// contradictions that need no knowledge of the Mac among them (an identifier elected
// otherwise than a preference uses it, two preferences for one type).
PolicyReading readPolicy(const PropertyList& value);

// The policy as a value of the same structure, for writing it out (JSON or property list).
PropertyList policyValue(const Policy& policy);

}  // namespace tessamir
