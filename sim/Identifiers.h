#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessamir::sim {

// A UUID (upper-case, 8-4-4-4-12) derived from a bundle path alone, so a rebuilt world
// lists the same identifiers.
std::string uuidForPath(std::string_view path);

// Whether text is a UUID in that form (upper-case hexadecimal digits).
bool isUuid(std::string_view text);

// The registration time of the index-th registration of a world, "YYYY-MM-DD HH:MM:SS +0000".
std::string registrationTimestamp(std::size_t index);

// Whether text has the shape "YYYY-MM-DD HH:MM:SS +0000" with plausible field values.
bool isRegistrationTimestamp(std::string_view text);

}  // namespace tessamir::sim
