#include "sim/PreviewChoice.h"

#include <algorithm>
#include <tuple>

#include "sim/Listing.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {
namespace {

// Tree index of the most specific declared type, or nothing when none is in the tree.
std::optional<std::size_t> specificity(const std::vector<std::string>& typeTree, const std::vector<std::string>& declared) {
    for (std::size_t i = 0; i < typeTree.size(); ++i) {
        if (std::find(declared.begin(), declared.end(), typeTree[i]) != declared.end()) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> servingRegistration(const Registry& registry, const std::vector<std::string>& typeTree,
                                               const DeclaredTypes& declaredTypes) {
    const std::string preview = layout::kPreviewExtensionPoint;
    // (specificity, 0 elected / 1 no election, registration index): the smallest serves.
    std::optional<std::tuple<std::size_t, int, std::size_t>> best;
    const std::vector<bool> winners = winningCopies(registry, preview);
    for (std::size_t i = 0; i < registry.registrations.size(); ++i) {
        const Registration& r = registry.registrations[i];
        if (r.extensionPoint != preview || !winners[i]) continue;
        const auto election = registry.elections.find(r.bundleID);
        const bool elected = election != registry.elections.end() && election->second == Election::use;
        if (election != registry.elections.end() && election->second == Election::ignore) continue;
        const auto rank = specificity(typeTree, declaredTypes(r));
        if (!rank) continue;
        const auto candidate = std::make_tuple(*rank, elected ? 0 : 1, i);
        if (!best || candidate < *best) best = candidate;
    }
    if (!best) return std::nullopt;
    return std::get<2>(*best);
}

}  // namespace tessamir::sim
