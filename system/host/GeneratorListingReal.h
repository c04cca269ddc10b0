#pragma once

#include <string>

#include "engine/DiagnosisSources.h"
#include "platform/SystemRoot.h"
#include "system/process/ProcessRunner.h"

namespace tessamir {

// The root's usr/bin/qlmanage asked for its generator plug-ins ("-m plugins").
class RealGeneratorListing final : public GeneratorListing {
public:
    // The limits are the product's unless a test passes short ones.
    explicit RealGeneratorListing(SystemRoot root, RunLimits limits = RunLimits{.timeLimit = kCommandTimeLimit});

    // The raw output, bytes unaltered (the parser takes each line on its own). Fails with the
    // launch error, a stopped run's error, or on a non-zero exit with the tool's own words.
    Expected<std::string> listGenerators() override;

private:
    SystemRoot root_;
    RunLimits limits_;
};

}  // namespace tessamir
