#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Expected.h"
#include "platform/plist/PropertyList.h"

namespace tessamir {

// Domain of every error of the property-list reader and writer.
inline constexpr const char* kPropertyListErrorDomain = "PropertyList";

// What a property list may cost to read. Bundle property lists are untrusted, so a file
// over any of these is refused as "not a property list" rather than read in part.
struct PropertyListLimits {
    // Bytes of input; a file is checked with fstat before any byte is read.
    std::size_t maxInputBytes = 8 * 1024 * 1024;
    // Containers nested in one another, the top-level one included: 512 nested arrays
    // are read, 513 are refused.
    std::size_t maxDepth = 512;
    // Values decoded, counting dictionary keys and every visit of a value that a binary
    // list references more than once (a shared value costs once per reference).
    std::size_t maxObjects = 1'000'000;
    // Bytes of string, key and data content decoded, also counted per reference.
    std::size_t maxDecodedBytes = 64 * 1024 * 1024;
};

// Reads a property list held in memory. The encoding is detected: "bplist00" at the start
// is the binary form, anything else is read as XML. Errors have the domain
// kPropertyListErrorDomain, code 0, and a description starting "not a property list: ".
Expected<PropertyList> parsePropertyList(std::string_view bytes, const PropertyListLimits& limits = {});

// Reads a property-list file. The path must name a regular file (symbolic links are
// followed) of at most limits.maxInputBytes. A file that cannot be opened or is not a
// regular file gives code = the errno (EISDIR for a directory, EINVAL for a FIFO or device)
// and a description "couldn't read property list PATH: REASON"; a file that is too large or
// holds no valid property list gives code 0 and "not a property list: PATH: REASON".
Expected<PropertyList> readPropertyListFile(const std::string& path, const PropertyListLimits& limits = {});

}  // namespace tessamir
