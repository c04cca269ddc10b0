#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessamir {

// The election state of a registration, as the listing's mark in column 1 shows it.
enum class QLRegistrationState { enabled, ignored, unmarked };

// "enabled", "ignored", "unmarked": the only external form of a state.
std::string_view rawString(QLRegistrationState state);
std::optional<QLRegistrationState> registrationStateFromRaw(std::string_view raw);

// One Quick Look preview extension as the plug-in registry lists it.
struct QLExtensionRecord {
    std::string bundleID;
    QLRegistrationState state = QLRegistrationState::unmarked;
    std::optional<std::string> version;
    std::optional<std::string> path;

    const std::string& id() const { return bundleID; }
    friend bool operator==(const QLExtensionRecord&, const QLExtensionRecord&) = default;
};

// The whole listing to the inventory, in line order; never fails.
std::vector<QLExtensionRecord> parsePluginkitOutput(std::string_view output);

// Registered from somewhere other than /Applications, or from an Xcode build folder.
bool hasStalePath(const QLExtensionRecord& record);

}  // namespace tessamir

template <>
struct std::hash<tessamir::QLExtensionRecord> {
    std::size_t operator()(const tessamir::QLExtensionRecord& record) const noexcept;
};
