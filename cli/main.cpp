#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/DescriptorOutput.h"
#include "system/process/ChildGroups.h"
#include "system/process/ProcessRunner.h"

namespace {

// Sanitizer builds tear everything down at exit, so that leaks and reports stay visible.
#ifdef TESSAMIR_SANITIZE_BUILD
constexpr bool kEndWithoutTearDown = false;
#else
constexpr bool kEndWithoutTearDown = true;
#endif

tessamir::cli::DescriptorOutput* standardOutput = nullptr;
std::ostream* out = nullptr;

// Flushes the output and says why it is incomplete, if it is; returns the exit status.
int endOutput(int status) {
    out->flush();
    std::cerr.tie(nullptr);  // out ends with main; the standard streams are flushed after it
    if (standardOutput->error()) {
        std::cerr << tessamir::cli::outputFailureMessage(standardOutput->error());
        status = tessamir::cli::kFailure;
    }
    return status;
}

// The output is written and checked: what is left would only be freed, so the process ends.
[[noreturn]] void endNow(int status) {
    status = endOutput(status);
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    tessamir::ignoreSigpipeInProduct();
    // The tools run in groups of their own, out of reach of a terminal's interrupt.
    tessamir::stopChildGroupsOnEndSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    tessamir::cli::DescriptorOutput descriptorOutput(STDOUT_FILENO);
    std::ostream output(&descriptorOutput);
    standardOutput = &descriptorOutput;
    out = &output;
    std::cerr.tie(&output);  // what was said on standard output comes first
    tessamir::cli::Console console{output, std::cerr, &std::cin, ::isatty(STDIN_FILENO) == 1};
    if (kEndWithoutTearDown) console.finish = endNow;
    console.outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    console.noColor = std::getenv("NO_COLOR");
    console.term = std::getenv("TERM");
    return endOutput(tessamir::cli::runTessamir(args, console));
}
