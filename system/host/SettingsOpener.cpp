#include "system/host/SettingsOpener.h"

namespace tessamir {
namespace {

constexpr const char* kExtensionSettingsUrls[] = {
    "x-apple.systempreferences:com.apple.ExtensionsPreferences",  // macOS 13 and later
    "x-apple.systempreferences:com.apple.preference.extensions",  // earlier systems
};

}  // namespace

bool openExtensionSettings(Workspace& workspace) {
    for (const char* url : kExtensionSettingsUrls) {
        if (workspace.openURL(url)) return true;
    }
    if (workspace.launchApplication("System Settings")) return true;
    return workspace.launchApplication("System Preferences");
}

}  // namespace tessamir
