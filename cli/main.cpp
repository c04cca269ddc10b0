#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "system/ProcessRunner.h"

int main(int argc, char** argv) {
    tessamir::ignoreSigpipeInProduct();
    std::vector<std::string> args(argv + 1, argv + argc);
    tessamir::cli::Console console{std::cout, std::cerr, &std::cin, ::isatty(STDIN_FILENO) == 1};
    const int status = tessamir::cli::runTessamir(args, console);
    std::cout.flush();
    return std::cout.good() ? status : tessamir::cli::kFailure;
}
