#include "system/host/GeneratorListingReal.h"

#include <utility>

namespace tessamir {

RealGeneratorListing::RealGeneratorListing(SystemRoot root, RunLimits limits)
    : root_(std::move(root)), limits_(limits) {}

Expected<std::string> RealGeneratorListing::listGenerators() {
    Expected<ProcessRunner::Result> ran = ProcessRunner::run(root_.qlmanage(), {"-m", "plugins"}, limits_);
    if (!ran) return ran.error();
    if (ran->exitStatus != 0)
        return Error{"QuickLookGenerators", ran->exitStatus, toolFailureText(root_.qlmanage(), *ran)};
    return std::move(ran->standardOutput);
}

}  // namespace tessamir
