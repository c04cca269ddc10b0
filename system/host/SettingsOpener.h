#pragma once

#include <string_view>

#include "platform/Workspace.h"

namespace tessamir {

// Takes the user to the system's extension settings. System versions name the pane and the
// settings application differently, so the targets are tried in turn: the pane's two URLs,
// then the applications "System Settings" and "System Preferences". True when the workspace
// accepted one of them; false when none exists here.
bool openExtensionSettings(Workspace& workspace);

// Said by every front end when openExtensionSettings() found nothing to open.
inline constexpr std::string_view kExtensionSettingsUnavailable =
    "Couldn't open the extension settings: neither System Settings nor System Preferences is available here.";

}  // namespace tessamir
