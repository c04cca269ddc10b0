#pragma once

// Takes the place of the desktop's handler for https links, so that tests see what would
// have been opened in the browser and nothing is opened.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace tessamir::testing {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~UrlCatcher() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace tessamir::testing
