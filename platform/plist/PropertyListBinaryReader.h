#pragma once

#include <string_view>

#include "platform/Expected.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/PropertyListReader.h"

namespace tessamir {

// Reads the binary ("bplist00") encoding; parsePropertyList chooses between the encodings.
Expected<PropertyList> parseBinaryPropertyList(std::string_view bytes, const PropertyListLimits& limits);

}  // namespace tessamir
