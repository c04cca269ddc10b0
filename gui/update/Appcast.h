#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"

// The update feed: an RSS 2.0 channel whose items announce releases, with the appcast
// namespace's version numbers. Read from bytes fetched off the network, so nothing in it is
// trusted: no entity is expanded or loaded, size and item count are bounded, and only
// https links are kept.

namespace tessamir {

inline constexpr std::string_view kAppcastNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";
inline constexpr std::size_t kAppcastMaxBytes = 1 << 20;
inline constexpr std::size_t kAppcastMaxItems = 1000;
inline constexpr const char* kAppcastErrorDomain = "Appcast";

struct AppcastItem {
    std::string title;
    std::string version;             // the build version compared with the running one
    std::string shortVersionString;  // the version shown to the user; may be empty
    std::string releaseNotesLink;    // https, or empty
    std::string downloadLink;        // https, or empty

    // What the user is shown: the short version string, else the version.
    const std::string& displayVersion() const { return shortVersionString.empty() ? version : shortVersionString; }

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

// The items of the feed in document order. An item without a dotted numeric version is
// left out; a document that is not well-formed XML, not an RSS channel, declares an entity,
// is larger than kAppcastMaxBytes or has more than kAppcastMaxItems items is an error.
Expected<std::vector<AppcastItem>> parseAppcast(std::string_view bytes);

// Whether text is a dotted numeric version: digits, separated by single dots.
bool isDottedVersion(std::string_view text);

// Dotted numeric versions compared part by part as whole numbers of any length; a missing
// part counts as 0, so "1.2" equals "1.2.0". Both must satisfy isDottedVersion.
std::strong_ordering compareVersions(std::string_view a, std::string_view b);

// The item with the highest version; the first of equals. Nothing for no items.
std::optional<AppcastItem> newestItem(const std::vector<AppcastItem>& items);

}  // namespace tessamir
