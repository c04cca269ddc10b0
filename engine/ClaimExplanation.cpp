#include "engine/ClaimExplanation.h"

#include <algorithm>
#include <array>
#include <unordered_map>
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

std::vector<std::size_t> typeTreeLevels(const std::vector<std::string>& typeTree, const FileTypes& types) {
    std::vector<std::size_t> levels(typeTree.size());
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = i;
    if (typeTree.empty()) return levels;
    // Breadth-first from the file's own type, so each type is first met on a shortest chain.
    std::unordered_map<std::string, std::size_t> found{{typeTree.front(), 0}};
    std::vector<std::pair<std::string, std::size_t>> queue{{typeTree.front(), 0}};
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const std::size_t level = queue[next].second + 1;
        for (std::string& parent : types.parents(queue[next].first))
            if (found.emplace(parent, level).second) queue.emplace_back(std::move(parent), level);
    }
    for (std::size_t i = 1; i < typeTree.size(); ++i) {
        const auto it = found.find(typeTree[i]);
        if (it != found.end()) levels[i] = it->second;
    }
    return levels;
}

std::size_t levelAt(const std::vector<std::size_t>& levels, std::size_t index) {
    return index < levels.size() ? levels[index] : index;
}

std::optional<ClaimMatch> matchClaim(const std::vector<std::string>& typeTree,
                                     const std::vector<std::string>& declared,
                                     const std::vector<std::size_t>& levels) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < typeTree.size(); ++i) {
        if (best && levelAt(levels, i) >= levelAt(levels, *best)) continue;
        if (std::find(declared.begin(), declared.end(), typeTree[i]) != declared.end()) best = i;
    }
    if (!best) return std::nullopt;
    return ClaimMatch{typeTree[*best], levelAt(levels, *best), isBroadType(typeTree[*best])};
}

std::optional<ClaimMatch> claimMatch(const QLClaimant& claimant, const std::vector<std::string>& typeTree,
                                     const std::vector<std::size_t>& levels) {
    return matchClaim(typeTree, claimant.allClaimedUTIs, levels);
}

std::size_t treeIndex(const std::vector<std::string>& typeTree, std::string_view type) {
    return static_cast<std::size_t>(std::find(typeTree.begin(), typeTree.end(), type) - typeTree.begin());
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
