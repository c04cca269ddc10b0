#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/DescriptorOutput.h"
#include "system/process/ChildGroups.h"
#include "system/process/ProcessRunner.h"

int main(int argc, char** argv) {
    tessamir::ignoreSigpipeInProduct();
    // The tools run in groups of their own, out of reach of a terminal's interrupt.
    tessamir::stopChildGroupsOnEndSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    tessamir::cli::DescriptorOutput standardOutput(STDOUT_FILENO);
    std::ostream out(&standardOutput);
    std::cerr.tie(&out);  // what was said on standard output comes first
    tessamir::cli::Console console{out, std::cerr, &std::cin, ::isatty(STDIN_FILENO) == 1};
    int status = tessamir::cli::runTessamir(args, console);
    out.flush();
    std::cerr.tie(nullptr);  // out ends with main; the standard streams are flushed after it
    if (standardOutput.error()) {
        std::cerr << tessamir::cli::outputFailureMessage(standardOutput.error());
        status = tessamir::cli::kFailure;
    }
    return status;
}
