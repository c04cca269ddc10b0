#pragma once

#include <string>

#include "platform/Expected.h"
#include "sim/WorldDescription.h"

namespace tessamir::sim {

// Builds the world described into dir, which must not exist or be empty. The world is put
// together in a sibling temporary folder and renamed into place, so a failure leaves
// nothing behind. Every stand-in (tools and extension executables) is a hard link to
// toolBinary (a copy where linking is impossible).
Expected<void> buildWorld(const WorldDescription& description, const std::string& dir, const std::string& toolBinary);

// Points every stand-in of an existing world at toolBinary again; registry, elections and
// files stay as they are.
Expected<void> refreshTools(const std::string& dir, const std::string& toolBinary);

}  // namespace tessamir::sim
