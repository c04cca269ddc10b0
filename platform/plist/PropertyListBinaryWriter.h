#pragma once

#include <string>

#include "platform/Expected.h"
#include "platform/plist/PropertyList.h"

namespace tessamir {

// The value as a binary property list ("bplist00"), the form macOS keeps its defaults in.
// Every value survives exactly, as the binary reader reads it back: strings with U+0000,
// dates and reals to the last bit (NaN and infinities too), integers over the whole signed
// and unsigned 64-bit range (those above INT64_MAX in 128 bits), data, and the order of
// dictionary entries. Text that is all ASCII is stored as bytes, any other as UTF-16.
// Values are not shared: each occurrence is its own object.
//
// Fails (kPropertyListErrorDomain, code 0, "cannot be written as a binary property list:
// ...") for a string or key that is not valid UTF-8, or containers nested deeper than the
// readers' limit (512 levels). Writing never recurses.
Expected<std::string> writeBinaryPropertyList(const PropertyList& value);

}  // namespace tessamir
