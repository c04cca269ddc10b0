#pragma once

#include <string_view>

namespace tessamir {

// Whether text can be a bundle identifier: at most 255 bytes of ASCII letters, digits,
// hyphens and periods, not starting or ending with a period and with no empty component,
// and not starting with a hyphen (so it never reads as a tool's option).
bool isValidBundleIdentifier(std::string_view text);

}  // namespace tessamir
