#pragma once

#include "platform/Workspace.h"

namespace tessamir {

// Takes the user to the system's extension settings. System versions name the pane and the
// settings application differently, so the targets are tried in turn: the pane's two URLs,
// then the applications "System Settings" and "System Preferences". True when the workspace
// accepted one of them; false when none exists here.
bool openExtensionSettings(Workspace& workspace);

}  // namespace tessamir
