#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Claimants.h"

namespace tessamir {

// The claim that reaches a file: the type of the file's tree it lands on, and how far up the
// tree that type stands (0 = the file's own type, 1 = its direct supertype, ...).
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

// The first type of the tree (most specific first) among declared, compared exactly, with its
// index; nothing when the tree holds none of them.
std::optional<ClaimMatch> matchClaim(const std::vector<std::string>& typeTree,
                                     const std::vector<std::string>& declared);

// The claimant's match: its declared types against the tree it was found in. A claimant from
// findClaimants always has one.
std::optional<ClaimMatch> claimMatch(const Claimant& claimant, const std::vector<std::string>& typeTree);

// A count in words ("zero" ... "ninety-nine"), digits beyond.
std::string numberInWords(std::size_t n);

}  // namespace tessamir
