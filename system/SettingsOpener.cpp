#include "system/SettingsOpener.h"

#include <string>

namespace tessamir {
namespace {

constexpr const char* kExtensionSettingsUrls[] = {
    "x-apple.systempreferences:com.apple.ExtensionsPreferences",  // macOS 13 and later
    "x-apple.systempreferences:com.apple.preference.extensions",  // earlier systems
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parsesAsUrl(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    if (!isAsciiLetter(text[0])) return false;
    for (const char c : text.substr(1, colon - 1))
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool openExtensionSettings(Workspace& workspace) {
    for (const char* url : kExtensionSettingsUrls) {
        if (!parsesAsUrl(url)) continue;
        if (workspace.openURL(url)) return true;
    }
    if (workspace.launchApplication("System Settings")) return true;
    return workspace.launchApplication("System Preferences");
}

}  // namespace tessamir
