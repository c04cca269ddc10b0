#pragma once

#include <algorithm>
#include <string_view>

namespace tessamir {

// Whether text can be a bundle identifier: the characters Apple allows in one (ASCII letters,
// digits, hyphens and periods), not empty, and not starting with a hyphen or a period, so
// that a tool can never read it as one of its options.
inline bool isBundleIdentifier(std::string_view text) {
    if (text.empty() || text.front() == '-' || text.front() == '.') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

}  // namespace tessamir
