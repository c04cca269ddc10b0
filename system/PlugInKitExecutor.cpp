#include "system/PlugInKitExecutor.h"

#include <utility>

#include "platform/Utf8.h"
#include "system/ProcessRunner.h"

namespace tessamir {

std::string_view electionWord(QLRegistrationState state) {
    switch (state) {
        case QLRegistrationState::enabled: return kElectionUse;
        case QLRegistrationState::ignored: return kElectionIgnore;
        case QLRegistrationState::unmarked: return kElectionDefault;
    }
    return kElectionDefault;
}

RealPlugInKitExecutor::RealPlugInKitExecutor(SystemRoot root, RunLimits listingLimits, RunLimits electionLimits)
    : root_(std::move(root)), listingLimits_(listingLimits), electionLimits_(electionLimits) {}

Expected<std::string> RealPlugInKitExecutor::listPreviewExtensions() {
    Expected<ProcessRunner::Result> ran =
        ProcessRunner::run(root_.pluginkit(), {"-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"}, listingLimits_);
    if (!ran) return ran.error();
    // One bad byte (a Latin-1 folder name in one path) must not hide every registration.
    std::string out = utf8::decodeReplacingInvalid(std::move(ran->standardOutput));
    if (ran->exitStatus == 0) return out;
    std::string err = utf8::decodeOrEmpty(std::move(ran->standardError));
    if (err.empty()) err = out.empty() ? toolFailureText(root_.pluginkit(), *ran) : std::move(out);
    return Error{"PlugInKitClient", ran->exitStatus, std::move(err)};
}

Expected<void> RealPlugInKitExecutor::setElection(const std::string& election, const std::string& bundleID) {
    Expected<std::string> ran = runChecked(root_.pluginkit(), {"-e", election, "-i", bundleID}, electionLimits_);
    if (!ran) return ran.error();
    return {};
}

}  // namespace tessamir
