#pragma once

// Time as the system's property lists and preferences count it: seconds since
// 2001-01-01 00:00:00 UTC.

namespace tessamir {

// 2001-01-01 00:00:00 UTC in Unix time.
inline constexpr double kUnixTimeOf2001 = 978307200.0;

// The current time as seconds since 2001-01-01 00:00:00 UTC, with its fraction.
double secondsSince2001Now();

}  // namespace tessamir
