#pragma once

// Internal to the property-list reader and writer: the error they give and the pieces
// the XML reader and writer share (dates as text, base64).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/PropertyListReader.h"

namespace tessamir::plist_format {

// kPropertyListErrorDomain, code 0, "not a property list: REASON".
Error notAPropertyList(std::string_view reason);

// "YYYY-MM-DDTHH:MM:SSZ" (UTC, years 0001 to 9999) to seconds since 2001-01-01.
std::optional<double> parseDate(std::string_view text);
// The whole seconds of a date (rounded down) in that form; nothing for a date whose year
// is outside 0001 to 9999 or that is not a number.
std::optional<std::string> formatDate(double secondsSince2001);

// Standard base64 (RFC 4648 alphabet). Decoding skips XML whitespace and accepts a missing
// final padding; any other character, or data after the padding, gives nothing.
std::optional<PropertyListData> decodeBase64(std::string_view text);
std::string encodeBase64(const PropertyListData& data);

// XML whitespace: space, tab, line feed, carriage return.
bool isXmlSpace(char c);
std::string_view trimXmlSpace(std::string_view text);

}  // namespace tessamir::plist_format
