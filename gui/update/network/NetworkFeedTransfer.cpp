// The network stack's side of the update check: Qt Network, in a module of its own on Linux.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

#include "gui/update/FeedTransfer.h"

namespace tessamir {
namespace {

class NetworkFeedTransfer final : public FeedTransfer {
public:
    ~NetworkFeedTransfer() override { abort(); }

    void get(const QUrl& url, const QByteArray& userAgent, Data data, Finished finished) override {
        abort();
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setRawHeader("User-Agent", userAgent);
        QNetworkReply* reply = network_.get(request);
        reply_ = reply;
        QObject::connect(reply, &QNetworkReply::readyRead, &context_, [this, reply, data = std::move(data)] {
            if (reply == reply_) data(reply->readAll());
        });
        QObject::connect(reply, &QNetworkReply::finished, &context_, [this, reply, finished = std::move(finished)] {
            if (reply != reply_) return;
            FeedAnswer answer;
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.location = reply->rawHeader("Location");
            answer.url = reply->url();
            answer.rest = reply->readAll();
            answer.failed = reply->error() != QNetworkReply::NoError;
            if (answer.failed) answer.reason = reply->errorString();
            const Finished done = finished;  // dropping the reply lets go of this connection
            drop();
            done(std::move(answer));  // may start the next transfer
        });
    }

    void abort() override {
        if (!reply_) return;
        QNetworkReply* reply = reply_;
        drop();
        reply->abort();
    }

private:
    void drop() {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        if (!reply) return;
        reply->disconnect(&context_);
        reply->deleteLater();
    }

    QNetworkAccessManager network_;
    QObject context_;  // the receiver of the reply's signals, gone with the transfer
    QPointer<QNetworkReply> reply_;
};

}  // namespace
}  // namespace tessamir

extern "C" Q_DECL_EXPORT tessamir::FeedTransfer* tessamirMakeFeedTransfer() { return new tessamir::NetworkFeedTransfer; }
