#pragma once

// Runs the built programs as a user would, through the product's own process runner.

#include <string>
#include <vector>

#include "system/ProcessRunner.h"

namespace tessamir::testing {

struct Outcome {
    int status;
    std::string out, err;
};

// status -1 and the launch error's description when the program cannot be started.
inline Outcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    auto result = ProcessRunner::run(program, args);
    if (!result) return {-1, "", result.error().description};
    return {result->exitStatus, result->standardOutput, result->standardError};
}

}  // namespace tessamir::testing
