#pragma once

#include <string>
#include <vector>

namespace tessamir::sim {

// The whole qlmanage stand-in; returns the exit status. "-r" and "-r cache" print their
// line and return; "-m plugins" lists the world's generator plug-ins; "-p FILE..." starts the extension serving the first file, prints its
// header and runs until SIGTERM, SIGINT or SIGHUP, then ends the extension and itself by
// that signal.
int runQlmanage(const std::string& worldRoot, const std::vector<std::string>& args);

}  // namespace tessamir::sim
