#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessamir {

// The election state of a registration, as the listing's mark in column 1 shows it.
// superseded ("=") is a copy that another copy of the same identifier supersedes: it shows
// no election of its own (elections belong to the identifier, and the copy in use shows it)
// and never serves.
enum class QLRegistrationState { enabled, ignored, unmarked, superseded };

// "enabled", "ignored", "unmarked", "superseded": the only external form of a state.
std::string_view rawString(QLRegistrationState state);
std::optional<QLRegistrationState> registrationStateFromRaw(std::string_view raw);

// One Quick Look preview extension as the plug-in registry lists it.
struct QLExtensionRecord {
    std::string bundleID;
    QLRegistrationState state = QLRegistrationState::unmarked;
    std::optional<std::string> version;
    std::optional<std::string> path;
    // The name of the app the bundle lies in, as a Mac user knows it (engine/AppNames.h);
    // absent when it lies in no app, or before the bundles were read.
    std::optional<std::string> appName = std::nullopt;

    const std::string& id() const { return bundleID; }
    friend bool operator==(const QLExtensionRecord&, const QLExtensionRecord&) = default;
};

// The whole listing to the inventory, in line order; never fails.
std::vector<QLExtensionRecord> parsePluginkitOutput(std::string_view output);

// Registered from somewhere other than /Applications, or from an Xcode build folder.
bool hasStalePath(const QLExtensionRecord& record);

// The copy of record's identifier that is in use: the first record with the same identifier
// that is not superseded. Nothing when every listed copy is superseded.
const QLExtensionRecord* copyInUse(const std::vector<QLExtensionRecord>& records, const QLExtensionRecord& record);

// Whether path lies in macOS's own folders, /System/ or /Library/Apple/ (in any letter case,
// as the system's disk does not tell them apart): an extension of the system itself.
bool belongsToMacOS(std::string_view path);

// Whether the record's registration is offered for removal: stale, and not macOS's own.
bool offersRemoval(const QLExtensionRecord& record);

}  // namespace tessamir

template <>
struct std::hash<tessamir::QLExtensionRecord> {
    std::size_t operator()(const tessamir::QLExtensionRecord& record) const noexcept;
};
