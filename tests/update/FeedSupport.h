#pragma once

// A feed around the items given, as the common appcast tools write it.

#include <string>

namespace tessamir::testing {

inline std::string feed(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel><title>Tessamir</title><link>https://example.org/appcast.xml</link>\n" +
           items + "</channel></rss>\n";
}

}  // namespace tessamir::testing
