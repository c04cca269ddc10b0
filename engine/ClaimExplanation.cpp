#include "engine/ClaimExplanation.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessamir {
namespace {

// The umbrella types, each with the files a claim on it takes over.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kBroadTypes = {{
    {"public.item", "every file and folder"},
    {"public.content", "every document"},
    {"public.data", "every file of bytes"},
    {"public.text", "every text file"},
    {"public.plain-text", "every plain-text file"},
    {"public.source-code", "every source-code file"},
    {"public.composite-content", "every composite document"},
}};

}  // namespace

std::string_view broadTypeFamily(std::string_view type) {
    for (const auto& [broad, family] : kBroadTypes)
        if (broad == type) return family;
    return {};
}

bool isBroadType(std::string_view type) { return !broadTypeFamily(type).empty(); }

std::optional<ClaimMatch> matchClaim(const std::vector<std::string>& typeTree,
                                     const std::vector<std::string>& declared) {
    for (std::size_t depth = 0; depth < typeTree.size(); ++depth) {
        if (std::find(declared.begin(), declared.end(), typeTree[depth]) != declared.end())
            return ClaimMatch{typeTree[depth], depth, isBroadType(typeTree[depth])};
    }
    return std::nullopt;
}

std::optional<ClaimMatch> claimMatch(const Claimant& claimant, const std::vector<std::string>& typeTree) {
    return matchClaim(typeTree, claimant.allClaimedUTIs);
}

std::string numberInWords(std::size_t n) {
    static constexpr std::array<std::string_view, 20> kSmall = {
        "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
        "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static constexpr std::array<std::string_view, 10> kTens = {
        "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    if (n < kSmall.size()) return std::string(kSmall[n]);
    if (n >= 100) return std::to_string(n);
    std::string words(kTens[n / 10]);
    if (n % 10 != 0) words += "-" + std::string(kSmall[n % 10]);
    return words;
}

}  // namespace tessamir
