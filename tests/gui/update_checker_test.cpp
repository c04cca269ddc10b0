// The update check's fetch: which feed addresses are allowed, redirects, every bad answer,
// and a cancelled fetch.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "TinyHttpServer.h"
#include "UpdateFeeds.h"
#include "gui/update/UpdateChecker.h"

namespace tessamir {
namespace {

using testing::TinyHttpServer;
using guitest::feed;
using guitest::loopback;
using guitest::waitUntil;

TEST(FeedAddress, HttpsOnlyAndPlainHttpOnlyToLoopbackWhenATestAllowsIt) {
    struct Case {
        const char* url;
        bool allowed;
        bool allowedWithLoopback;
    };
    const Case cases[] = {
        {"https://halverin.com/ql/tessamir/appcast.xml", true, true},
        {"HTTPS://example.org/a", true, true},
        {"http://halverin.com/ql/tessamir/appcast.xml", false, false},
        {"http://127.0.0.1:8080/appcast.xml", false, true},
        {"http://[::1]:8080/appcast.xml", false, true},
        {"http://localhost/appcast.xml", false, false},
        {"http://127.0.0.2/appcast.xml", false, false},
        {"http://10.0.0.1/appcast.xml", false, false},
        {"ftp://127.0.0.1/appcast.xml", false, false},
        {"file:///etc/passwd", false, false},
        {"https:///no-host", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(isAllowedFeedAddress(url, {false}), c.allowed) << c.url;
        EXPECT_EQ(isAllowedFeedAddress(url, {true}), c.allowedWithLoopback) << c.url;
    }
}

// One fetch with the checker; the answer or nothing after the limit.
std::optional<Expected<std::vector<AppcastItem>>> fetch(UpdateCheckOptions options) {
    UpdateChecker checker(std::move(options));
    std::optional<Expected<std::vector<AppcastItem>>> answer;
    checker.start([&](Expected<std::vector<AppcastItem>> result) { answer.emplace(std::move(result)); });
    EXPECT_TRUE(checker.isRunning());
    waitUntil([&] { return answer.has_value(); });
    EXPECT_FALSE(checker.isRunning());
    return answer;
}

TEST(UpdateChecker, ReadsTheFeedAndFollowsARedirectThatStaysAllowed) {
    TinyHttpServer server;
    server.route("/appcast.xml", {200, feed({"0.2.0", "0.3.0"}), {}, false});
    server.route("/moved", {302, {}, server.url("/appcast.xml").toUtf8(), false});
    for (const char* path : {"/appcast.xml", "/moved"}) {
        const auto answer = fetch(loopback(server.url(path)));
        ASSERT_TRUE(answer) << path;
        ASSERT_TRUE(*answer) << path << ": " << answer->error().description;
        ASSERT_EQ((*answer)->size(), 2u);
        EXPECT_EQ((**answer)[1].version, "0.3.0");
    }
}

TEST(UpdateChecker, RefusesAndReportsEveryBadAnswer) {
    TinyHttpServer server;
    server.route("/http-redirect", {301, {}, "http://halverin.com/ql/tessamir/appcast.xml", false});
    server.route("/file-redirect", {302, {}, "file:///etc/passwd", false});
    server.route("/missing", {404, "gone", {}, false});
    server.route("/malformed", {200, "<rss><channel><item>", {}, false});
    server.route("/hostile", {200, "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">]><rss><channel>&a;</channel></rss>", {}, false});
    server.route("/html", {200, "<html><body>Sign in</body></html>", {}, false});
    server.route("/oversized", {200, QByteArray(int(kAppcastMaxBytes) + 1, ' '), {}, false});
    server.route("/silent", {200, {}, {}, true});
    server.route("/loop", {302, {}, server.url("/loop").toUtf8(), false});
    server.route("/ping", {302, {}, server.url("/pong").toUtf8(), false});
    server.route("/pong", {302, {}, server.url("/ping").toUtf8(), false});

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(closed.serverPort());
    closed.close();

    struct Case {
        QString url;
        const char* reason;
        std::chrono::milliseconds limit;
    };
    const Case cases[] = {
        {server.url("/http-redirect"), "redirected to http://halverin.com/ql/tessamir/appcast.xml, which is not an HTTPS address", std::chrono::seconds(10)},
        {server.url("/file-redirect"), "which is not an HTTPS address", std::chrono::seconds(10)},
        {server.url("/missing"), "HTTP status 404", std::chrono::seconds(10)},
        {server.url("/malformed"), "not well-formed XML", std::chrono::seconds(10)},
        {server.url("/hostile"), "declares an entity", std::chrono::seconds(10)},
        {server.url("/html"), "not an RSS document", std::chrono::seconds(10)},
        {server.url("/oversized"), "larger than 1024 KiB", std::chrono::seconds(10)},
        {server.url("/silent"), "did not answer within", std::chrono::milliseconds(300)},
        {server.url("/loop"), "the update server redirected too many times", std::chrono::seconds(10)},
        {server.url("/ping"), "the update server redirected too many times", std::chrono::seconds(10)},
        {unreachable, "refused", std::chrono::seconds(10)},
    };
    for (const Case& c : cases) {
        UpdateCheckOptions options = loopback(c.url);
        options.timeLimit = c.limit;
        const auto answer = fetch(options);
        ASSERT_TRUE(answer) << c.url.toStdString();
        ASSERT_FALSE(*answer) << c.url.toStdString();
        EXPECT_NE(answer->error().description.find(c.reason), std::string::npos)
            << c.url.toStdString() << ": " << answer->error().description;
    }
}

TEST(UpdateChecker, PlainHttpIsRefusedBeforeAnyRequestWithoutTheTestSeam) {
    TinyHttpServer server;
    server.route("/appcast.xml", {200, feed({"9.0"}), {}, false});
    UpdateCheckOptions options = loopback(server.url("/appcast.xml"));
    options.policy.allowLoopbackHttp = false;
    const auto answer = fetch(options);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_NE(answer->error().description.find("is not an HTTPS address"), std::string::npos);
    EXPECT_EQ(server.requests(), 0);
}

TEST(UpdateChecker, ACancelledFetchNeverAnswers) {
    TinyHttpServer server;
    server.route("/silent", {200, {}, {}, true});
    UpdateChecker checker(loopback(server.url("/silent")));
    bool answered = false;
    checker.start([&](auto) { answered = true; });
    waitUntil([&] { return server.requests() == 1; });
    checker.cancel();
    EXPECT_FALSE(checker.isRunning());
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tessamir
