#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/HostFiles.h"
#include "engine/Inventory.h"
#include "engine/SupportedTypesTable.h"

namespace tessamir {

// A registration that claims the diagnosed file.
struct QLClaimant {
    QLExtensionRecord record;
    // The most specific type-tree entry the extension declares, once per occurrence of it
    // in the tree.
    std::vector<std::string> matchedUTIs;
    // Everything the record's own bundle declares, exactly as in its table entry.
    std::vector<std::string> allClaimedUTIs;

    const std::string& id() const { return record.bundleID; }
    friend bool operator==(const QLClaimant&, const QLClaimant&) = default;
};

// The file's content type followed by its supertypes; else its type identifier alone;
// else empty.
std::vector<std::string> resolveTypeTree(const std::string& file, const FileTypes& types);

// Presentation rank: enabled 0, unmarked 1, ignored 2, superseded 3 (a copy that never serves).
int stateRank(QLRegistrationState state);

// The claimant for one record, or nothing when the record's own bundle declares no entry
// of the type tree (the file's own type first, then its supertypes). The record's state plays no part.
std::optional<QLClaimant> makeClaimant(const QLExtensionRecord& record,
                                       const SupportedTypesTable& table,
                                       const std::vector<std::string>& typeTree);

// Every claimant of the inventory, stable-sorted by the rank of its state.
std::vector<QLClaimant> findClaimants(const std::vector<QLExtensionRecord>& records,
                                      const std::vector<std::string>& typeTree,
                                      const SupportedTypesTable& table);

}  // namespace tessamir

template <>
struct std::hash<tessamir::QLClaimant> {
    std::size_t operator()(const tessamir::QLClaimant& claimant) const noexcept;
};
