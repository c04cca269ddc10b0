#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Expected.h"
#include "update/Appcast.h"

namespace tessamir {

class FeedTransfer;
struct FeedAnswer;

// Where the feed may come from: https only. Tests may also allow plain http to a loopback
// address (127.0.0.1 or ::1), where they run a small server of their own; nothing else.
struct FeedAddressPolicy {
    bool allowLoopbackHttp = false;
};
bool isAllowedFeedAddress(const QUrl& url, const FeedAddressPolicy& policy);

struct UpdateCheckOptions {
    QUrl feed;
    FeedAddressPolicy policy;
    std::chrono::milliseconds timeLimit{30000};  // for the whole fetch, redirects included
    qint64 maxBytes = static_cast<qint64>(kAppcastMaxBytes);
    int maxRedirects = 5;
    AppcastReadOptions read;  // channels and language
};

// Fetches and reads the update feed, one fetch at a time. The answer comes through the
// event loop, never from inside start(). The network stack is made with the first fetch.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(Expected<std::vector<AppcastItem>>)>;

    explicit UpdateChecker(UpdateCheckOptions options, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // Starts a fetch; one still running is dropped first, its completion never called.
    void start(Completion completion);
    // Ends the running fetch; its completion is not called.
    void cancel();
    bool isRunning() const { return running_; }

private:
    void get(const QUrl& url);
    void onData(const QByteArray& bytes);
    void onFinished(FeedAnswer answer);
    void fail(std::string reason);
    void finish(Expected<std::vector<AppcastItem>> result);
    void dropTransfer();

    UpdateCheckOptions options_;
    std::unique_ptr<FeedTransfer> transfer_;
    bool transferring_ = false;
    QTimer timeLimit_;
    QByteArray body_;
    Completion completion_;
    int redirects_ = 0;
    bool running_ = false;
};

}  // namespace tessamir
