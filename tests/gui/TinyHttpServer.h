#pragma once

// A small HTTP/1.0 server on 127.0.0.1 for tests of the update check: each path answers
// with a fixed response, or never answers at all.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

namespace tessamir::testing {

class TinyHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray location;   // for a redirect
        bool silent = false;   // accept the request and never answer
    };

    TinyHttpServer() { server_.listen(QHostAddress::LocalHost, 0); QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); }); }

    void route(const QByteArray& path, Response response) { routes_[path] = std::move(response); }
    QString url(const QByteArray& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path));
    }
    int requests() const { return requests_; }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(&server_);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket* socket) {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        ++requests_;
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray path = words.size() > 1 ? words[1] : QByteArray("/");
        pending_.remove(socket);
        const auto found = routes_.constFind(path);
        const Response response = found == routes_.constEnd() ? Response{404, "not here", {}, false} : *found;
        if (response.silent) return;
        QByteArray reply = "HTTP/1.0 " + QByteArray::number(response.status) + " Answer\r\n";
        if (!response.location.isEmpty()) reply += "Location: " + response.location + "\r\n";
        reply += "Content-Type: application/rss+xml\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                 "\r\nConnection: close\r\n\r\n" + response.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QByteArray, Response> routes_;
    QMap<QTcpSocket*, QByteArray> pending_;
    int requests_ = 0;
};

}  // namespace tessamir::testing
