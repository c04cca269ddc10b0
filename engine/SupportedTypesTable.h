#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace tessamir {

// Bundle identifier to the content types its extension declares, in declaration order,
// duplicates kept. An identifier without a usable declaration has no entry.
using SupportedTypesTable = std::unordered_map<std::string, std::vector<std::string>>;

// The declared types of one bundle identifier; a missing entry reads as an empty list.
inline const std::vector<std::string>& declaredTypes(const SupportedTypesTable& table,
                                                     const std::string& bundleID) {
    static const std::vector<std::string> kNone;
    const auto it = table.find(bundleID);
    return it == table.end() ? kNone : it->second;
}

}  // namespace tessamir
