#pragma once

// What a registration's row says besides its fields, on both screens: the warning under a
// copy outside /Applications, and the items of its context menu (and accessible actions).

#include <string_view>

namespace tessamir {

// Under a record with a stale path (hasStalePath); the dash is U+2014.
inline constexpr std::string_view kStalePathWarning = "Stale path \u2014 reinstall to /Applications?";

inline constexpr std::string_view kShowInFinder = "Show in Finder";
inline constexpr std::string_view kCopyBundleIdentifier = "Copy Bundle Identifier";
inline constexpr std::string_view kCopyPath = "Copy Path";
// Only where offersRemoval holds: a stale copy that is not the system's own.
inline constexpr std::string_view kRemoveRegistration = "Remove Registration\u2026";

}  // namespace tessamir
