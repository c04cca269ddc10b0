#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace tessamir::sim {

// Every failure of the simulated host is an Error of this domain, shown to its user as one
// line "PROGRAM: DESCRIPTION" on standard error.
inline constexpr const char* kSimErrorDomain = "Sim";

Error simError(std::string description, std::int64_t code = 0);

// A failed system call: "WHAT: REASON", with the errno as the code.
Error osError(const std::string& what, int err);

// "PROGRAM: MESSAGE" and a line feed.
std::string errorLine(std::string_view program, std::string_view message);

// Writes errorLine(program, message) to standard error.
void printError(std::string_view program, std::string_view message);

}  // namespace tessamir::sim
