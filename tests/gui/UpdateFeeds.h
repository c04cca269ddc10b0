#pragma once

// Appcast feeds for the update tests (one item per version, each with its notes and
// download) and checks of a feed on the loopback server.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>

#include "gui/update/UpdateChecker.h"

namespace tessamir::guitest {

inline QByteArray feed(const QList<QByteArray>& versions) {
    QByteArray items;
    for (const QByteArray& v : versions)
        items += "<item><title>Tessamir " + v + "</title><sparkle:version>" + v +
                 "</sparkle:version><sparkle:shortVersionString>" + v + " (short)</sparkle:shortVersionString>"
                 "<sparkle:releaseNotesLink>https://example.org/notes/" + v +
                 "</sparkle:releaseNotesLink><link>https://example.org/download/" + v + "</link></item>";
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>" + items +
           "</channel></rss>";
}

// A check of url on the loopback server, plain http allowed there.
inline UpdateCheckOptions loopback(const QString& url) {
    UpdateCheckOptions options;
    options.feed = QUrl(url);
    options.policy.allowLoopbackHttp = true;
    options.timeLimit = std::chrono::seconds(10);
    return options;
}

}  // namespace tessamir::guitest
