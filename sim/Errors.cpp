#include "sim/Errors.h"

#include <unistd.h>

#include <cstring>

#include "platform/Files.h"

namespace tessamir::sim {

Error simError(std::string description, std::int64_t code) {
    return Error{kSimErrorDomain, code, std::move(description)};
}

Error osError(const std::string& what, int err) { return simError(what + ": " + std::strerror(err), err); }

std::string errorLine(std::string_view program, std::string_view message) {
    std::string line(program);
    line += ": ";
    line += message;
    line += '\n';
    return line;
}

void printError(std::string_view program, std::string_view message) {
    writeAll(STDERR_FILENO, errorLine(program, message));
}

}  // namespace tessamir::sim
