#pragma once

#include <cstdint>
#include <string>

namespace tessamir {

// A failure of a system tool or of the platform: which facility failed (domain),
// its numeric code (a tool's exit status, an errno) and a human-readable description.
struct Error {
    std::string domain;
    std::int64_t code = 0;
    std::string description;

    friend bool operator==(const Error&, const Error&) = default;
};

// Domain of errors raised while starting a child process (code: the errno).
inline constexpr const char* kLaunchErrorDomain = "POSIX";

}  // namespace tessamir
