#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Claimants.h"

namespace tessamir {

// The claim that reaches a file: the type of the file's tree it lands on, and its level: the
// conformance steps from the file's own type along the shortest chain (0 = the file's own type,
// 1 = a direct parent, ...).
struct ClaimMatch {
    std::string matchedType;
    std::size_t matchDepth = 0;
    bool broad = false;
    friend bool operator==(const ClaimMatch&, const ClaimMatch&) = default;
};

// Whether a claim on this type covers whole families of files (public.data, public.plain-text, ...).
bool isBroadType(std::string_view type);

// The files a broad type covers, as a phrase ("every plain-text file"); empty for any other type.
std::string_view broadTypeFamily(std::string_view type);

// Each tree entry's level, counted along the host's declared parents from the file's own type;
// an entry the parents do not reach counts as far as its position in the tree.
std::vector<std::size_t> typeTreeLevels(const std::vector<std::string>& typeTree, const FileTypes& types);

// The level of the tree entry at index: levels[index], or index itself when levels do not say.
std::size_t levelAt(const std::vector<std::size_t>& levels, std::size_t index);

// The most specific type of the tree among declared (compared exactly): the lowest level, then
// the first in tree order; nothing when the tree holds none of them. Without levels, the
// positions in the tree count.
std::optional<ClaimMatch> matchClaim(const std::vector<std::string>& typeTree,
                                     const std::vector<std::string>& declared,
                                     const std::vector<std::size_t>& levels = {});

// The claimant's match: its declared types against the tree it was found in. A claimant from
// findClaimants always has one.
std::optional<ClaimMatch> claimMatch(const QLClaimant& claimant, const std::vector<std::string>& typeTree,
                                     const std::vector<std::size_t>& levels = {});

// Where type stands in the tree; the tree's size when it is not there.
std::size_t treeIndex(const std::vector<std::string>& typeTree, std::string_view type);

// A count in words ("zero" ... "ninety-nine"), digits beyond.
std::string numberInWords(std::size_t n);

}  // namespace tessamir
