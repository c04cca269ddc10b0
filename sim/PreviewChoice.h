#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/Registry.h"

namespace tessamir::sim {

// The content types a registration's bundle declares.
using DeclaredTypes = std::function<std::vector<std::string>(const Registration&)>;

// Which registration serves a preview of a file with this type tree (its type, then its
// supertypes), as an index into registry.registrations; nothing when none claims it.
//
// Candidates are the preview registrations that are the copy in use of their identifier
// and not ignored, and whose declared types meet the tree. Among them the most specific
// match wins (the lowest tree index of any declared type), then an elected one over one
// without election, then the earlier registration.
std::optional<std::size_t> servingRegistration(const Registry& registry, const std::vector<std::string>& typeTree,
                                               const DeclaredTypes& declaredTypes);

}  // namespace tessamir::sim
