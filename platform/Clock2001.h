#pragma once

// Time as the system's property lists and preferences count it: seconds since
// 2001-01-01 00:00:00 UTC.

#include <functional>

namespace tessamir {

// 2001-01-01 00:00:00 UTC in Unix time.
inline constexpr double kUnixTimeOf2001 = 978307200.0;

// The current time as seconds since 2001-01-01 00:00:00 UTC, with its fraction.
double secondsSince2001Now();

// Where the product reads the time: secondsSince2001Now, or a pinned time in tests. One
// clock serves the repairs' snapshots and the update checks.
using Clock = std::function<double()>;

}  // namespace tessamir
