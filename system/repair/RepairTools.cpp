#include "system/repair/RepairTools.h"

#include <utility>

namespace tessamir {

std::optional<Error> restartQuickLook(const SystemRoot& root, const RunLimits& limits) {
    // Both are best effort: killall exits non-zero when no service is running, which is
    // normal, and a failed cache reset only means the change shows a little later. Only a
    // command stopped half-way is told: then nobody knows whether Quick Look restarted.
    const Expected<std::string> stopped = runChecked(root.killall(), {"quicklookd", "QuickLookUIService"}, limits);
    const Expected<std::string> reset = runChecked(root.qlmanage(), {"-r", "cache"}, limits);
    if (!stopped && wasStoppedBeforeItsEnd(stopped.error())) return stopped.error();
    if (!reset && wasStoppedBeforeItsEnd(reset.error())) return reset.error();
    return std::nullopt;
}

RealRepairTools::RealRepairTools(SystemRoot root, RunLimits limits) : root_(std::move(root)), limits_(limits) {}

Expected<void> RealRepairTools::setElection(Election election, const std::string& bundleID) {
    Expected<std::string> ran =
        runChecked(root_.pluginkit(), {"-e", std::string(electionWord(election)), "-i", bundleID}, limits_);
    if (!ran) return ran.error();
    return {};
}

Expected<void> RealRepairTools::removeRegistration(const std::string& bundlePath) {
    Expected<std::string> ran = runChecked(root_.pluginkit(), {"-r", bundlePath}, limits_);
    if (!ran) return ran.error();
    return {};
}

Expected<void> RealRepairTools::addRegistration(const std::string& bundlePath) {
    Expected<std::string> ran = runChecked(root_.pluginkit(), {"-a", bundlePath}, limits_);
    if (!ran) return ran.error();
    return {};
}

std::optional<Error> RealRepairTools::restartQuickLook() { return tessamir::restartQuickLook(root_, limits_); }

}  // namespace tessamir
