#include "platform/Workspace.h"

namespace tessamir {

// Nothing a caller can name exists here. Guessing a stand-in (a browser for the URL, some
// desktop's control centre for the application) would take the user somewhere unrelated to
// Quick Look extensions, so both refuse instead.
bool HostWorkspace::openURL(const std::string&) { return false; }

bool HostWorkspace::launchApplication(const std::string&) { return false; }

}  // namespace tessamir
