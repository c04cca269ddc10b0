#pragma once

#include <string>

#include "platform/Expected.h"
#include "platform/plist/PropertyList.h"

namespace tessamir {

// The value as an XML property list in the usual form: XML declaration, the Apple DOCTYPE,
// <plist version="1.0">, one element per line indented with tabs, text escaped, data as
// base64 in lines of 76 characters, dates as YYYY-MM-DDTHH:MM:SSZ.
//
// Dates are written in whole seconds (rounded down), the precision of the XML form.
// Fails (kPropertyListErrorDomain, code 0, "cannot be written as an XML property list:
// ...") for what XML cannot carry: a string or key that is not valid UTF-8 or holds a
// character XML 1.0 excludes (U+0000, most other control characters, U+FFFE, U+FFFF), or a
// date outside the years 0001 to 9999, or containers nested deeper than the readers'
// limit (512 levels). Writing never recurses.
Expected<std::string> writeXmlPropertyList(const PropertyList& value);

}  // namespace tessamir
