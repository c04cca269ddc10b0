#include "system/host/PlugInKitExecutor.h"

#include <utility>

#include "platform/Utf8.h"
#include "system/process/ProcessRunner.h"

namespace tessamir {

RealPlugInKitExecutor::RealPlugInKitExecutor(SystemRoot root, RunLimits listingLimits)
    : root_(std::move(root)), listingLimits_(listingLimits) {}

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

}  // namespace tessamir
