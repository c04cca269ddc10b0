#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Inventory.h"

namespace tessamir {

// Bundle path, as the listing shows it, to the content types that bundle declares, in
// declaration order, duplicates kept. Keyed by path, not identifier: two copies of one
// extension may declare different types, and each claims with its own. A bundle without a
// usable declaration has no entry.
using SupportedTypesTable = std::unordered_map<std::string, std::vector<std::string>>;

// The types a record's own bundle declares; a record without a path, or without an entry,
// declares none.
inline const std::vector<std::string>& declaredTypes(const SupportedTypesTable& table,
                                                     const QLExtensionRecord& record) {
    static const std::vector<std::string> kNone;
    if (!record.path) return kNone;
    const auto it = table.find(*record.path);
    return it == table.end() ? kNone : it->second;
}

}  // namespace tessamir
