#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"

// The update feed: an RSS 2.0 channel whose items announce releases, with the appcast
// namespace's versions, requirements and links. Read from bytes fetched off the network, so
// nothing in it is trusted: no entity is expanded or loaded, size and item count are
// bounded, shown texts are bounded, and only https links with a host are kept.

namespace tessamir {

inline constexpr std::string_view kAppcastNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";
inline constexpr std::size_t kAppcastMaxBytes = 1 << 20;
inline constexpr std::size_t kAppcastMaxItems = 1000;
// In characters; an item whose version texts or title are longer is left out.
inline constexpr std::size_t kAppcastMaxVersionLength = 64;
inline constexpr std::size_t kAppcastMaxTitleLength = 256;
inline constexpr const char* kAppcastErrorDomain = "Appcast";

struct AppcastItem {
    std::string title;
    std::string version;               // the build version compared with the running one
    std::string shortVersionString;    // the version shown to the user; may be empty
    std::string releaseNotesLink;      // https, or empty; the one for the reader's language
    std::string downloadLink;          // https, or empty
    std::string notes;                 // the item's description: inline release notes, or empty
    bool notesArePlainText = false;    // otherwise HTML
    std::string minimumSystemVersion;  // empty: any
    std::string maximumSystemVersion;  // empty: any
    std::vector<std::string> hardwareRequirements;  // e.g. "arm64"; empty: any
    bool critical = false;
    std::string criticalBelowVersion;  // a critical update only for running versions below it; empty: for all

    // What the user is shown: the short version string, else the version.
    const std::string& displayVersion() const { return shortVersionString.empty() ? version : shortVersionString; }
    // Release notes shown in the update window itself: a description and no link.
    bool hasInlineNotes() const { return releaseNotesLink.empty() && !notes.empty(); }

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

struct AppcastReadOptions {
    // Channels offered besides the default one (items without a channel).
    std::vector<std::string> channels;
    // The user's language ("de", "pt-BR"); picks among notes given in several languages.
    std::string language;
};

// The items of the feed in document order, of the default channel and the channels named.
// An item is left out when its version is empty or its version texts or title are too
// long; a document that is not well-formed XML, not an RSS channel, declares an entity, is
// larger than kAppcastMaxBytes or has more than kAppcastMaxItems items is an error.
//
// The download is the url of the item's last enclosure with an https url (enclosures of
// deltas do not count); the item's link only when it has no enclosure. A version or short
// version given as an element wins over the enclosure's attribute. Of several release-notes
// links (and descriptions) by language: the user's language, else the one without a
// language, else English, else the first.
Expected<std::vector<AppcastItem>> parseAppcast(std::string_view bytes, const AppcastReadOptions& options = {});

// An address the window may hand to the browser: https, a host, a port (when given) from
// 1 to 65535, no user information, and nothing that could split it (spaces, controls). Surrounding white space is dropped; nothing when refused.
std::optional<std::string> httpsLink(std::string_view text);

// The item with the highest version; the first of equals. Nothing for no items.
std::optional<AppcastItem> newestItem(const std::vector<AppcastItem>& items);

}  // namespace tessamir
