#pragma once

// Runs the built programs as a user would.

#include <regex>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace tessamir::testing {

// text without its Select Graphic Rendition sequences: what a terminal shows of it.
inline std::string withoutColour(const std::string& text) {
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

struct Outcome {
    int status;
    std::string out, err;
};

// The exit status (128 + the signal number when a signal ended it) and both outputs; status
// -1 and the reason in err when the program cannot be started.
inline Outcome outcomeOf(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult ran = runProgram(argv);
    return {ran.status(), ran.out, ran.err};
}

}  // namespace tessamir::testing
