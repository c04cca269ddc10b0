#pragma once

#include <string>
#include <vector>

namespace tessamir::sim {

// qlmanage -p: announces the files, keeps the preview up until SIGTERM, SIGINT or SIGHUP,
// then ends whatever it started and dies by that signal, as the real tool does.
//
// The host would start the serving extension of each file here (claimants of its type tree
// that are not ignored: most specific match, then elected before unelected, then
// registration order); that choice needs the product's type catalog and is not made yet,
// so no extension process is started.
int runPreviewSession(const std::string& worldRoot, const std::vector<std::string>& files);

}  // namespace tessamir::sim
