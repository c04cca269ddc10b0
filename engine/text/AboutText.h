#pragma once

// What the About box says, in its order: the name, the version, the copyright line, the site.

#include <string>
#include <string_view>

namespace tessamir::abouttext {

inline constexpr std::string_view kName = "Tessamir";
inline constexpr std::string_view kCopyright = "\u00a9 2026 Halverin";
inline constexpr std::string_view kSiteLabel = "Tessamir on the Web";
inline constexpr std::string_view kSitePath = "/ql/tessamir";
inline constexpr std::string_view kSettingsTitle = "Settings";

inline std::string versionLine(std::string_view version) { return "Version " + std::string(version); }

// "notes.md — Tessamir"; "Tessamir" with no file.
inline std::string windowTitle(std::string_view fileName) {
    if (fileName.empty()) return std::string(kName);
    return std::string(fileName) + " \u2014 " + std::string(kName);
}

}  // namespace tessamir::abouttext
