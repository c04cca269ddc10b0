#pragma once

#include <string_view>

#include "platform/Workspace.h"

namespace tessamir {

// Takes the user to the system's extension settings. System versions name the pane and the
// settings application differently, so the targets are tried in turn: the pane's two URLs,
// then the applications "System Settings" and "System Preferences". True when the workspace
// accepted one of them; false when none exists here.
bool openExtensionSettings(Workspace& workspace);

// True when text has the shape of an absolute URL: a scheme (a letter, then letters, digits,
// "+", "-" or "."), a ":" and something after it.
bool parsesAsUrl(std::string_view text);

}  // namespace tessamir
