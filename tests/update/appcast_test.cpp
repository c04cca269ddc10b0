#include "update/Appcast.h"

#include "FeedSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessamir;

namespace {

using tessamir::testing::feed;

std::string item(const std::string& version, const std::string& shortVersion = "") {
    return "<item><title>Tessamir " + version + "</title><sparkle:version>" + version + "</sparkle:version>" +
           (shortVersion.empty() ? "" : "<sparkle:shortVersionString>" + shortVersion + "</sparkle:shortVersionString>") +
           "<sparkle:releaseNotesLink>https://example.org/notes/" + version +
           "</sparkle:releaseNotesLink><link>https://example.org/get/" + version + "</link></item>\n";
}

TEST(Appcast, ReadsEveryFieldOfAnItemInDocumentOrder) {
    const auto items = parseAppcast(feed(item("120", "1.2") + item("130", "1.3")));
    ASSERT_TRUE(items) << items.error().description;
    ASSERT_EQ(items->size(), 2u);
    AppcastItem expected;
    expected.title = "Tessamir 120";
    expected.version = "120";
    expected.shortVersionString = "1.2";
    expected.releaseNotesLink = "https://example.org/notes/120";
    expected.downloadLink = "https://example.org/get/120";
    EXPECT_EQ((*items)[0], expected);
    EXPECT_EQ((*items)[1].version, "130");
    EXPECT_EQ((*items)[1].displayVersion(), "1.3");
}

TEST(Appcast, TakesVersionsFromTheEnclosureWhenTheItemHasNoElementsForThemAndTheDownloadFromTheEnclosure) {
    const auto items = parseAppcast(feed(
        "<item><enclosure url=\"https://example.org/T.zip\" sparkle:version=\"2.0.1\" "
        "sparkle:shortVersionString=\"2.0.1 beta\" length=\"1\"/></item>"
        "<item><sparkle:version>3.0</sparkle:version><enclosure sparkle:version=\"9.9\" "
        "url=\"https://example.org/enclosure\"/><link>https://example.org/page</link></item>"));
    ASSERT_TRUE(items) << items.error().description;
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].version, "2.0.1");
    EXPECT_EQ((*items)[0].shortVersionString, "2.0.1 beta");
    EXPECT_EQ((*items)[0].downloadLink, "https://example.org/T.zip");
    EXPECT_EQ((*items)[1].version, "3.0");
    EXPECT_EQ((*items)[1].downloadLink, "https://example.org/enclosure");
}

TEST(Appcast, KeepsOnlyHttpsLinks) {
    const auto items = parseAppcast(feed(
        "<item><sparkle:version>1</sparkle:version>"
        "<sparkle:releaseNotesLink>http://example.org/notes</sparkle:releaseNotesLink>"
        "<link>javascript:alert(1)</link></item>"
        "<item><sparkle:version>2</sparkle:version><link>file:///etc/passwd</link>"
        "<sparkle:releaseNotesLink>  HTTPS://example.org/n  </sparkle:releaseNotesLink></item>"
        "<item><sparkle:version>3</sparkle:version><link>https://exa mple.org/</link></item>"
        "<item><sparkle:version>4</sparkle:version><link>https:///etc/passwd</link>"
        "<sparkle:releaseNotesLink>https://user@:443/notes</sparkle:releaseNotesLink></item>"
        "<item><sparkle:version>5</sparkle:version><enclosure url=\"https://?x\"/></item>"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 5u);
    EXPECT_EQ((*items)[0].releaseNotesLink, "");
    EXPECT_EQ((*items)[0].downloadLink, "");
    EXPECT_EQ((*items)[1].downloadLink, "");
    EXPECT_EQ((*items)[1].releaseNotesLink, "HTTPS://example.org/n");
    EXPECT_EQ((*items)[2].downloadLink, "");
    EXPECT_EQ((*items)[3].downloadLink, "");
    EXPECT_EQ((*items)[3].releaseNotesLink, "");
    EXPECT_EQ((*items)[4].downloadLink, "");
}

TEST(Appcast, AnHttpsLinkNeedsAHostAndAllowsOnlyAPortBeside) {
    for (const char* good : {"https://example.org", "https://example.org:8443/a?b#c", "https://example.org:1/",
                             "https://example.org:65535", "https://[::1]/a", "https://[::1]:443/a",
                             " https://example.org/x ", "https://example.org/a@b"})
        EXPECT_TRUE(httpsLink(good)) << good;
    for (const char* bad : {"https://", "https:///etc/passwd", "https://?q", "https://#f", "https://:443/",
                            "https://user@/", "https://[]/", "http://example.org", "https://exa mple.org",
                            "https://example.org/\x7f", "https://u:p@example.org/", "https://user@example.org/",
                            "https://user:pw@host:99999/x", "https://example.org:99999/x", "https://example.org:0/",
                            "https://example.org:65536", "https://example.org:/", "https://example.org:44a/",
                            "https://example.org:0000443/", "https://[::1]x/", "https://[::1]:70000/"})
        EXPECT_FALSE(httpsLink(bad)) << bad;
}

TEST(Appcast, LeavesOutItemsWithoutAVersionButKeepsVersionsOfAnyShape) {
    const auto items = parseAppcast(feed(
        "<item><title>no version</title></item>"
        "<item><sparkle:version>1.2b3</sparkle:version></item>"
        "<item><version>7</version></item>"  // not in the appcast namespace
        "<item><sparkle:version>   </sparkle:version></item>"
        "<item><sparkle:version> 1.4 </sparkle:version></item>"
        "<item><sparkle:version>2.4-fba3a7f</sparkle:version></item>"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].version, "1.2b3");
    EXPECT_EQ((*items)[1].version, "1.4");
    EXPECT_EQ((*items)[2].version, "2.4-fba3a7f");
}

TEST(Appcast, LeavesOutItemsWhoseShownTextsAreTooLong) {
    const std::string longest(kAppcastMaxVersionLength, '9');
    const std::string title(kAppcastMaxTitleLength, 'T');
    // Characters, not bytes: 64 two-byte letters still fit.
    std::string accented;
    for (std::size_t i = 0; i < kAppcastMaxVersionLength; ++i) accented += "\xC3\xA9";
    const auto items = parseAppcast(feed(
        "<item><sparkle:version>" + longest + "</sparkle:version><title>" + title + "</title></item>"
        "<item><sparkle:version>" + longest + "9</sparkle:version></item>"
        "<item><sparkle:version>1</sparkle:version><title>" + title + "T</title></item>"
        "<item><sparkle:version>2</sparkle:version><sparkle:shortVersionString>" + std::string(500000, '2') +
        "</sparkle:shortVersionString></item>"
        "<item><sparkle:version>3</sparkle:version><sparkle:minimumSystemVersion>" + longest +
        ".1</sparkle:minimumSystemVersion></item>"
        "<item><sparkle:version>4</sparkle:version><sparkle:shortVersionString>" + accented +
        "</sparkle:shortVersionString></item>"));
    ASSERT_TRUE(items) << items.error().description;
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].version, longest);
    EXPECT_EQ((*items)[0].title, title);
    EXPECT_EQ((*items)[1].version, "4");
}

TEST(Appcast, IgnoresItemsOutsideTheChannelAndUnknownElements) {
    const auto items = parseAppcast(
        "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<item><sparkle:version>9</sparkle:version></item>"
        "<channel><extra><item><sparkle:version>8</sparkle:version></item></extra>"
        "<item><unknown><sparkle:version>7</sparkle:version></unknown><sparkle:version>1</sparkle:version></item>"
        "</channel></rss>");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].version, "1");
}

TEST(Appcast, AnEmptyChannelHasNoItems) {
    const auto items = parseAppcast(feed(""));
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

struct BadFeed {
    const char* name;
    std::string bytes;
    const char* reason;  // part of the error's description
};

class AppcastRefuses : public ::testing::TestWithParam<BadFeed> {};

TEST_P(AppcastRefuses, WithAReason) {
    const auto items = parseAppcast(GetParam().bytes);
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error().domain, kAppcastErrorDomain);
    EXPECT_NE(items.error().description.find(GetParam().reason), std::string::npos) << items.error().description;
}

std::string laughs() {
    std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a0 \"ha\">";
    for (int i = 1; i < 10; ++i)
        dtd += "<!ENTITY a" + std::to_string(i) + " \"&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";\">";
    return dtd + "]><rss><channel><title>&a9;</title></channel></rss>";
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, AppcastRefuses,
    ::testing::Values(
        BadFeed{"Empty", "", "not well-formed"},
        BadFeed{"Truncated", feed(item("1")).substr(0, 120), "not well-formed"},
        BadFeed{"NotRss", "<html><body/></html>", "not an RSS document"},
        BadFeed{"NoChannel", "<rss version=\"2.0\"/>", "no RSS channel"},
        BadFeed{"EntityBomb", laughs(), "declares an entity"},
        BadFeed{"ExternalEntity",
                "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                "<rss><channel><title>&x;</title></channel></rss>",
                "declares an entity"},
        BadFeed{"ExternalDtdEntity",
                "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"https://example.org/x.dtd\">"
                "<rss><channel><title>&x;</title></channel></rss>",
                "undeclared entity x"},
        BadFeed{"Oversized", feed(std::string(kAppcastMaxBytes, ' ')), "larger than 1024 KiB"},
        BadFeed{"TooManyItems",
                [] {
                    std::string items;
                    for (std::size_t i = 0; i <= kAppcastMaxItems; ++i) items += "<item/>";
                    return feed(items);
                }(),
                "more than 1000 items"},
        BadFeed{"InvalidUtf8", feed("<item><title>\xff\xfe</title></item>"), "not well-formed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppcastVersions, NewestItemWinsWhateverItsPlaceAndTheFirstOfEqualsIsKept) {
    std::vector<AppcastItem> items(4);
    items[0].version = "1.9";
    items[1].version = "1.10";
    items[1].title = "first";
    items[2].version = "1.10.0";
    items[3].version = "1.2";
    const auto newest = newestItem(items);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->title, "first");
    EXPECT_FALSE(newestItem({}));
}

}  // namespace
