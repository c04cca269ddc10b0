#include "system/RepairTools.h"

#include <utility>

#include "system/ProcessRunner.h"

namespace tessamir {

void restartQuickLook(const SystemRoot& root) {
    // Both are best effort: killall exits non-zero when no service is running, which is
    // normal, and a failed cache reset only means the change shows a little later.
    (void)runChecked(root.killall(), {"quicklookd", "QuickLookUIService"});
    (void)runChecked(root.qlmanage(), {"-r", "cache"});
}

RealRepairTools::RealRepairTools(SystemRoot root) : root_(std::move(root)) {}

Expected<void> RealRepairTools::setElection(const std::string& electionWord, const std::string& bundleID) {
    Expected<std::string> ran = runChecked(root_.pluginkit(), {"-e", electionWord, "-i", bundleID});
    if (!ran) return ran.error();
    return {};
}

Expected<void> RealRepairTools::removeRegistration(const std::string& bundlePath) {
    Expected<std::string> ran = runChecked(root_.pluginkit(), {"-r", bundlePath});
    if (!ran) return ran.error();
    return {};
}

Expected<void> RealRepairTools::addRegistration(const std::string& bundlePath) {
    Expected<std::string> ran = runChecked(root_.pluginkit(), {"-a", bundlePath});
    if (!ran) return ran.error();
    return {};
}

void RealRepairTools::restartQuickLook() { tessamir::restartQuickLook(root_); }

}  // namespace tessamir
