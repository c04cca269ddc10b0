#include "gui/update/UpdateChecker.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    const QHostAddress address(url.host());
    return address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

UpdateChecker::UpdateChecker(UpdateCheckOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
    timeLimit_.setSingleShot(true);
    connect(&timeLimit_, &QTimer::timeout, this, [this] {
        fail(noAnswerText(std::chrono::duration_cast<std::chrono::seconds>(options_.timeLimit).count()));
    });
}

UpdateChecker::~UpdateChecker() { dropReply(); }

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
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tessamir/" TESSAMIR_VERSION));
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateChecker::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &UpdateChecker::onFinished);
}

void UpdateChecker::cancel() {
    running_ = false;
    completion_ = nullptr;
    timeLimit_.stop();
    dropReply();
}

void UpdateChecker::dropReply() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void UpdateChecker::onReadyRead() {
    if (!reply_) return;
    body_ += reply_->readAll();
    if (body_.size() > options_.maxBytes)
        fail(feedTooLargeText(static_cast<std::size_t>(options_.maxBytes)));
}

void UpdateChecker::onFinished() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    body_ += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (status >= 300 && status < 400 && !location.isEmpty()) {
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(location));
        if (!isAllowedFeedAddress(target, options_.policy)) {
            fail(redirectRefusedText(text(target.toDisplayString())));
        } else if (++redirects_ > options_.maxRedirects) {
            fail(tooManyRedirectsText());
        } else {
            dropReply();
            body_.clear();
            get(target);
        }
        return;
    }
    if (status != 0 && status != 200) {
        fail(httpStatusText(status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status == 0) {
        fail(text(reply->errorString()));
        return;
    }
    if (body_.size() > options_.maxBytes) {
        fail(feedTooLargeText(static_cast<std::size_t>(options_.maxBytes)));
        return;
    }
    const QByteArray body = std::move(body_);
    dropReply();
    finish(parseAppcast(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), options_.read));
}

void UpdateChecker::fail(std::string reason) {
    dropReply();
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
