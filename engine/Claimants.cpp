#include "engine/Claimants.h"

#include <algorithm>

namespace tessamir {

std::vector<std::string> resolveTypeTree(const std::string& file, const FileTypes& types) {
    std::vector<std::string> tree;
    if (std::optional<std::string> type = types.contentType(file)) {
        tree = types.supertypes(*type);
        tree.insert(tree.begin(), std::move(*type));
    } else if (std::optional<std::string> identifier = types.typeIdentifier(file)) {
        tree.push_back(std::move(*identifier));
    }
    return tree;
}

int stateRank(QLRegistrationState state) {
    switch (state) {
        case QLRegistrationState::enabled: return 0;
        case QLRegistrationState::unmarked: return 1;
        case QLRegistrationState::ignored: return 2;
        case QLRegistrationState::superseded: return 3;
    }
    return 1;
}

std::optional<QLClaimant> makeClaimant(const QLExtensionRecord& record,
                                       const SupportedTypesTable& table,
                                       const std::vector<std::string>& typeTree) {
    const std::vector<std::string>& declared = declaredTypes(table, record);
    const auto isDeclared = [&declared](const std::string& type) {
        return std::find(declared.begin(), declared.end(), type) != declared.end();
    };
    const auto first = std::find_if(typeTree.begin(), typeTree.end(), isDeclared);
    if (first == typeTree.end()) return std::nullopt;

    // A tree with a repeated identifier matches it once per occurrence.
    const auto repeats = std::count(first, typeTree.end(), *first);
    return QLClaimant{record,
                      std::vector<std::string>(static_cast<std::size_t>(repeats), *first),
                      declared};
}

std::vector<QLClaimant> findClaimants(const std::vector<QLExtensionRecord>& records,
                                      const std::vector<std::string>& typeTree,
                                      const SupportedTypesTable& table) {
    std::vector<QLClaimant> claimants;
    if (typeTree.empty()) return claimants;
    for (const QLExtensionRecord& record : records) {
        if (auto claimant = makeClaimant(record, table, typeTree)) {
            claimants.push_back(std::move(*claimant));
        }
    }
    std::stable_sort(claimants.begin(), claimants.end(),
                     [](const QLClaimant& a, const QLClaimant& b) {
                         return stateRank(a.record.state) < stateRank(b.record.state);
                     });
    return claimants;
}

}  // namespace tessamir

std::size_t std::hash<tessamir::QLClaimant>::operator()(
    const tessamir::QLClaimant& c) const noexcept {
    const std::hash<std::string> hs;
    std::size_t h = std::hash<tessamir::QLExtensionRecord>{}(c.record);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // Each list's length goes in too, so moving an entry from one list to the other changes
    // the hash.
    for (const std::string& s : c.matchedUTIs) mix(hs(s));
    mix(c.matchedUTIs.size());
    for (const std::string& s : c.allClaimedUTIs) mix(hs(s));
    mix(c.allClaimedUTIs.size());
    return h;
}
