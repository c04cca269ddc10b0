#pragma once

#include <string>
#include <vector>

namespace tessamir::sim {

// qlmanage -p: starts the extension that serves the first file, announces the files, keeps
// the preview up until SIGTERM, SIGINT or SIGHUP, then stops and reaps the extension and
// dies by that signal, as the real tool does. Returns an exit status only when the world's
// registry is unusable.
//
// The serving extension is the host's choice (servingRegistration) for the file's type
// tree in the product's type catalog of the world. When nothing claims the file, or its
// executable cannot be started (a one-line warning on standard error), nothing is served
// and the preview stays up all the same. Killed outright, qlmanage takes the extension
// along through the extension's parent-death signal.
int runPreviewSession(const std::string& worldRoot, const std::vector<std::string>& files);

}  // namespace tessamir::sim
