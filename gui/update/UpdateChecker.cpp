#include "gui/update/UpdateChecker.h"

#include "gui/update/FeedTransfer.h"

#include "update/UpdateText.h"
#include "platform/Version.h"

namespace tessamir {

namespace {

Error updateError(std::string description) { return Error{"UpdateCheck", 0, std::move(description)}; }

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

bool isAllowedFeedAddress(const QUrl& url, const FeedAddressPolicy& policy) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http") || !policy.allowLoopbackHttp) return false;
    // QUrl gives an address host in its one normal form.
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

UpdateChecker::UpdateChecker(UpdateCheckOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    timeLimit_.setSingleShot(true);
    connect(&timeLimit_, &QTimer::timeout, this, [this] {
        fail(noAnswerText(std::chrono::duration_cast<std::chrono::seconds>(options_.timeLimit).count()));
    });
}

UpdateChecker::~UpdateChecker() { dropTransfer(); }

void UpdateChecker::start(Completion completion) {
    cancel();
    completion_ = std::move(completion);
    running_ = true;
    redirects_ = 0;
    body_.clear();
    if (!isAllowedFeedAddress(options_.feed, options_.policy)) {
        const std::string reason = feedAddressRefusedText(text(options_.feed.toDisplayString()));
        QMetaObject::invokeMethod(this, [this, reason] { if (running_) finish(updateError(reason)); },
                                  Qt::QueuedConnection);
        return;
    }
    get(options_.feed);
    timeLimit_.start(options_.timeLimit);
}

// Redirects are followed here, one request each, so that every hop's address is checked
// and a loop ends with its own reason.
void UpdateChecker::get(const QUrl& url) {
    if (!transfer_) {
        Expected<std::unique_ptr<FeedTransfer>> made = makeFeedTransfer();
        if (!made) {
            QMetaObject::invokeMethod(this, [this, reason = made.error().description] { if (running_) fail(reason); },
                                      Qt::QueuedConnection);
            return;
        }
        transfer_ = std::move(made).value();
    }
    transferring_ = true;
    transfer_->get(url, QByteArrayLiteral("Tessamir/" TESSAMIR_VERSION), [this](const QByteArray& bytes) { onData(bytes); },
                   [this](FeedAnswer answer) { onFinished(std::move(answer)); });
}

void UpdateChecker::cancel() {
    running_ = false;
    completion_ = nullptr;
    timeLimit_.stop();
    dropTransfer();
}

void UpdateChecker::dropTransfer() {
    if (!transferring_) return;
    transferring_ = false;
    transfer_->abort();
}

void UpdateChecker::onData(const QByteArray& bytes) {
    body_ += bytes;
    if (body_.size() > options_.maxBytes)
        fail(feedTooLargeText(static_cast<std::size_t>(options_.maxBytes)));
}

void UpdateChecker::onFinished(FeedAnswer answer) {
    transferring_ = false;
    body_ += answer.rest;
    const int status = answer.status;
    const QByteArray& location = answer.location;
    if (status >= 300 && status < 400 && !location.isEmpty()) {
        const QUrl target = answer.url.resolved(QUrl::fromEncoded(location));
        if (!isAllowedFeedAddress(target, options_.policy)) {
            fail(redirectRefusedText(text(target.toDisplayString())));
        } else if (++redirects_ > options_.maxRedirects) {
            fail(tooManyRedirectsText());
        } else {
            body_.clear();
            get(target);
        }
        return;
    }
    if (status != 0 && status != 200) {
        fail(httpStatusText(status));
        return;
    }
    if (answer.failed || status == 0) {
        fail(text(answer.reason));
        return;
    }
    if (body_.size() > options_.maxBytes) {
        fail(feedTooLargeText(static_cast<std::size_t>(options_.maxBytes)));
        return;
    }
    const QByteArray body = std::move(body_);
    finish(parseAppcast(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), options_.read));
}

void UpdateChecker::fail(std::string reason) {
    dropTransfer();
    finish(updateError(std::move(reason)));
}

void UpdateChecker::finish(Expected<std::vector<AppcastItem>> result) {
    timeLimit_.stop();
    running_ = false;
    body_.clear();
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(std::move(result));
}

}  // namespace tessamir
