#pragma once

// One HTTP GET at a time for the update check. On Linux the network stack is a module of its
// own (gui/update/network), loaded with the first transfer: a window that never checks for
// updates never loads it. Elsewhere it is linked in.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include "platform/Expected.h"

namespace tessamir {

struct FeedAnswer {
    int status = 0;       // the HTTP status; 0 when none came
    QByteArray location;  // the Location header
    QUrl url;             // the address that answered
    QByteArray rest;      // the body's bytes not yet handed over
    bool failed = false;  // the transfer itself failed: reason says why
    QString reason;
};

class FeedTransfer {
public:
    using Data = std::function<void(const QByteArray&)>;
    using Finished = std::function<void(FeedAnswer)>;

    virtual ~FeedTransfer() = default;
    // Starts a GET, without following redirects nor using a cache. A transfer still running
    // is aborted first. Data and the answer come through the event loop, never from inside
    // get(), and never after abort() or the transfer's end.
    virtual void get(const QUrl& url, const QByteArray& userAgent, Data data, Finished finished) = 0;
    virtual void abort() = 0;
};

// A transfer; the first call loads the network stack. Why not when it cannot be loaded.
Expected<std::unique_ptr<FeedTransfer>> makeFeedTransfer();

}  // namespace tessamir

// The one entry of the network module.
extern "C" tessamir::FeedTransfer* tessamirMakeFeedTransfer();
