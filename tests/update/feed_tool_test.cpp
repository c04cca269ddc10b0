// The feed reader's rules, through tessamir-feed over one small feed per rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/TempDir.h"
#include "FeedSupport.h"

namespace tessamir {
namespace {

using testing::outcomeOf;
using testing::TempDir;
using tessamir::testing::feed;

// An item with a version element and whatever else it holds.
std::string item(const std::string& version, const std::string& rest = "") {
    return "<item><title>Tessamir " + version + "</title><sparkle:version>" + version + "</sparkle:version>" + rest +
           "</item>\n";
}

std::string enclosure(const std::string& url, const std::string& attributes = "") {
    return "<enclosure url=\"" + url + "\" length=\"10\" type=\"application/octet-stream\" " + attributes + "/>";
}

std::string notesLink(const std::string& language, const std::string& url) {
    return "<sparkle:releaseNotesLink" + (language.empty() ? std::string() : " xml:lang=\"" + language + "\"") + ">" +
           url + "</sparkle:releaseNotesLink>";
}

struct Case {
    const char* name;
    std::string feed;
    std::vector<std::string> args;
    const char* expected;  // every member given here must be in the answer with this value
};

// Whether every member of part is in whole with the same value (objects compared member by member).
bool contains(const nlohmann::json& whole, const nlohmann::json& part) {
    if (!part.is_object()) return whole == part;
    if (!whole.is_object()) return false;
    for (const auto& [key, value] : part.items())
        if (!whole.contains(key) || !contains(whole[key], value)) return false;
    return true;
}

const std::string kNotes = "<description><![CDATA[<h2>New</h2><p>Faster <a href=\"https://example.org\">x</a></p>]]></description>";

const Case kCases[] = {
    // Versions of any shape, compared by runs.
    {"PreReleaseAsTheOnlyItem", feed(item("1.3.1b2")), {"--running", "1.3.0"},
     R"({"accepted":true,"error":null,"newer":true,"newest":{"version":"1.3.1b2"}})"},
    {"BuildWithAHashIsTheNewest", feed(item("2.3") + item("2.4-fba3a7f")), {"--running", "2.3"},
     R"({"newer":true,"newest":{"version":"2.4-fba3a7f"}})"},
    {"DebianRevisionIsNewerThanItsRelease", feed(item("1.18.3-2")), {"--running", "1.18.3"},
     R"({"newer":true,"newest":{"version":"1.18.3-2"}})"},
    {"BetaRanksBelowItsRelease", feed(item("1.6.0") + item("1.6.0b3")), {"--running", "1.5"},
     R"({"newer":true,"newest":{"version":"1.6.0"}})"},
    {"TenAfterNine", feed(item("1.10") + item("1.9")), {"--running", "1.9"}, R"({"newer":true,"newest":{"version":"1.10"}})"},
    {"SameVersionWithMoreZerosIsNotNewer", feed(item("1.2.0")), {"--running", "1.2"},
     R"({"newer":false,"newest":{"version":"1.2.0"}})"},
    {"VersionOfLettersOnlyIsOlderThanAnyNumber", feed(item("beta")), {"--running", "0.1.0"},
     R"({"newer":false,"newest":{"version":"beta"}})"},
    {"EqualVersionsKeepTheFirstShortVersion",
     feed(item("5", "<sparkle:shortVersionString>1.5</sparkle:shortVersionString>") +
          item("5", "<sparkle:shortVersionString>1.5.1</sparkle:shortVersionString>")),
     {"--running", "4"}, R"({"newest":{"version":"5","shortVersion":"1.5"}})"},
    {"AnEmptyVersionIsLeftOut", feed("<item><title>x</title><sparkle:version> </sparkle:version></item>" + item("1.0")),
     {"--running", "0.5"}, R"({"newest":{"version":"1.0"}})"},
    {"VersionFromTheEnclosure",
     feed("<item><title>T</title>" +
          enclosure("https://example.org/T.zip", "sparkle:version=\"7\" sparkle:shortVersionString=\"0.7\"") + "</item>"),
     {"--running", "6"}, R"({"newer":true,"newest":{"version":"7","shortVersion":"0.7","download":"https://example.org/T.zip"}})"},
    {"NoItems", feed(""), {}, R"({"accepted":true,"newest":null,"newer":false})"},

    // The default channel only, unless the reader is given others.
    {"OtherChannelsAreNotOffered",
     feed(item("3.0", "<sparkle:channel>beta</sparkle:channel>") + item("2.0") +
          item("4.0", "<sparkle:channel>nightly</sparkle:channel>")),
     {"--running", "1.0"}, R"({"newest":{"version":"2.0"}})"},
    {"AChannelAskedForIsOffered",
     feed(item("3.0", "<sparkle:channel>beta</sparkle:channel>") + item("2.0") +
          item("4.0", "<sparkle:channel>nightly</sparkle:channel>")),
     {"--running", "1.0", "--channel", "beta"}, R"({"newest":{"version":"3.0"}})"},

    // The download: the last https enclosure outside the deltas; the link only without any.
    {"EnclosureWinsOverTheLink",
     feed(item("2", "<link>https://example.org/appcast.xml</link>" + enclosure("https://example.org/T-2.zip"))),
     {"--running", "1"}, R"({"newest":{"download":"https://example.org/T-2.zip"}})"},
    {"HttpsEnclosureBesideAnHttpOne",
     feed(item("2", enclosure("https://example.org/secure.zip") + enclosure("http://example.org/plain.zip"))),
     {"--running", "1"}, R"({"newest":{"download":"https://example.org/secure.zip"}})"},
    {"LastHttpsEnclosure",
     feed(item("2", enclosure("https://example.org/first.zip") + enclosure("https://example.org/last.zip"))),
     {"--running", "1"}, R"({"newest":{"download":"https://example.org/last.zip"}})"},
    {"DeltaEnclosuresDoNotCount",
     feed(item("2", enclosure("https://example.org/full.zip") + "<sparkle:deltas>" +
                        enclosure("https://example.org/delta.zip", "sparkle:deltaFrom=\"1\"") + "</sparkle:deltas>")),
     {"--running", "1"}, R"({"newest":{"download":"https://example.org/full.zip"}})"},
    {"DeltasOnlyLeaveTheLink",
     feed(item("2", "<link>https://example.org/get</link><sparkle:deltas>" +
                        enclosure("https://example.org/delta.zip") + "</sparkle:deltas>")),
     {"--running", "1"}, R"({"newest":{"download":"https://example.org/get"}})"},
    {"LinkWithoutAnEnclosure", feed(item("2", "<link>https://example.org/get</link>")), {"--running", "1"},
     R"({"newest":{"download":"https://example.org/get"}})"},
    {"AnEnclosureOverHttpOnlyGivesNoDownload",
     feed(item("2", "<link>https://example.org/get</link>" + enclosure("http://example.org/plain.zip"))),
     {"--running", "1"}, R"({"newest":{"download":null}})"},
    {"HostlessLinksAreRefused",
     feed(item("2", enclosure("https:///etc/passwd") + notesLink("", "https:///etc/passwd"))), {"--running", "1"},
     R"({"newest":{"download":null,"releaseNotes":null}})"},
    {"OtherSchemesAreRefused",
     feed(item("2", "<link>file:///etc/passwd</link>" + notesLink("", "javascript:alert(1)"))), {"--running", "1"},
     R"({"newest":{"download":null,"releaseNotes":null}})"},

    // Requirements of the system and the processor.
    {"TooOldASystemGetsTheNewestItCanRun",
     feed(item("2.0", "<sparkle:minimumSystemVersion>14.0</sparkle:minimumSystemVersion>") +
          item("1.5", "<sparkle:minimumSystemVersion>13.0</sparkle:minimumSystemVersion>")),
     {"--running", "1.0", "--system", "13.6.1"},
     R"({"newer":true,"newest":{"version":"1.5","minimumSystemVersion":"13.0"}})"},
    {"NothingTheSystemCanRun",
     feed(item("2.0", "<sparkle:minimumSystemVersion>14.0</sparkle:minimumSystemVersion>")),
     {"--running", "1.0", "--system", "13.6.1"}, R"({"accepted":true,"newer":false,"newest":null})"},
    {"SystemVersionUncheckedOffMacOS",
     feed(item("2.0", "<sparkle:minimumSystemVersion>14.0</sparkle:minimumSystemVersion>")), {"--running", "1.0"},
     R"({"newer":true,"newest":{"version":"2.0","minimumSystemVersion":"14.0"}})"},
    {"TooNewASystem",
     feed(item("2.0", "<sparkle:maximumSystemVersion>13.9</sparkle:maximumSystemVersion>") + item("1.5")),
     {"--running", "1.0", "--system", "14.1"}, R"({"newest":{"version":"1.5"}})"},
    {"AnotherProcessor",
     feed(item("2.0", "<sparkle:hardwareRequirements>arm64</sparkle:hardwareRequirements>") + item("1.5")),
     {"--running", "1.0", "--arch", "x86_64"}, R"({"newest":{"version":"1.5"}})"},
    {"TheRightProcessor",
     feed(item("2.0", "<sparkle:hardwareRequirements>arm64</sparkle:hardwareRequirements>") + item("1.5")),
     {"--running", "1.0", "--arch", "arm64"}, R"({"newest":{"version":"2.0"}})"},

    // Release notes by language, or inline.
    {"NotesInTheUsersLanguage",
     feed(item("2", notesLink("ja", "https://example.org/ja") + notesLink("", "https://example.org/any") +
                        notesLink("de", "https://example.org/de"))),
     {"--running", "1", "--language", "de-AT"}, R"({"newest":{"releaseNotes":"https://example.org/de"}})"},
    {"NotesWithoutALanguageNext",
     feed(item("2", notesLink("ja", "https://example.org/ja") + notesLink("en", "https://example.org/en") +
                        notesLink("", "https://example.org/any"))),
     {"--running", "1", "--language", "fr"}, R"({"newest":{"releaseNotes":"https://example.org/any"}})"},
    {"NotesInEnglishNext",
     feed(item("2", notesLink("ja", "https://example.org/ja") + notesLink("en-GB", "https://example.org/en"))),
     {"--running", "1", "--language", "fr"}, R"({"newest":{"releaseNotes":"https://example.org/en"}})"},
    {"OtherwiseTheFirstNotes",
     feed(item("2", notesLink("ja", "https://example.org/ja") + notesLink("ko", "https://example.org/ko"))),
     {"--running", "1"}, R"({"newest":{"releaseNotes":"https://example.org/ja"}})"},
    {"InlineNotes", feed(item("2", kNotes)), {"--running", "1"},
     R"({"newest":{"releaseNotes":null,"inlineNotes":true}})"},
    {"ALinkWinsOverInlineNotes", feed(item("2", kNotes + notesLink("", "https://example.org/n"))), {"--running", "1"},
     R"({"newest":{"releaseNotes":"https://example.org/n","inlineNotes":false}})"},

    // Critical updates, for every version or below one.
    {"Critical", feed(item("2", "<sparkle:criticalUpdate/>")), {"--running", "1"}, R"({"newest":{"critical":true}})"},
    {"CriticalBelowAVersionThatIsRunning", feed(item("2", "<sparkle:criticalUpdate sparkle:version=\"1.5\"/>")),
     {"--running", "1.6"}, R"({"newest":{"critical":false}})"},
    {"CriticalBelowAVersionAboveTheRunningOne", feed(item("2", "<sparkle:criticalUpdate sparkle:version=\"1.5\"/>")),
     {"--running", "1.4"}, R"({"newest":{"critical":true}})"},
    {"CriticalAsATag", feed(item("2", "<sparkle:tags><sparkle:criticalUpdate/></sparkle:tags>")), {"--running", "1"},
     R"({"newest":{"critical":true}})"},
    {"NotCritical", feed(item("2")), {"--running", "1"}, R"({"newest":{"critical":false}})"},

    // Still refused.
    {"EntityDeclaration",
     "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"b\">]><rss><channel><title>&a;</title></channel></rss>", {},
     R"({"accepted":false,"error":"the update feed declares an entity","newest":null,"newer":false})"},
    {"Oversized", feed(std::string(1 << 20, ' ')), {}, R"({"accepted":false,"error":"the update feed is larger than 1024 KiB"})"},
    {"TooLongAVersion", feed(item(std::string(65, '9')) + item("2")), {"--running", "1"}, R"({"newest":{"version":"2"}})"},
};

class FeedTool : public ::testing::TestWithParam<Case> {};

TEST_P(FeedTool, AnswersWithTheItemTheUpdateCheckWouldOffer) {
    const Case& c = GetParam();
    TempDir dir;
    std::vector<std::string> args{dir.write("appcast.xml", c.feed)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto outcome = outcomeOf(TESSAMIR_FEED_TOOL, args);
    const nlohmann::json expected = nlohmann::json::parse(c.expected);
    EXPECT_EQ(outcome.status, expected.value("accepted", true) ? 0 : 1) << outcome.err;
    const nlohmann::json answer = nlohmann::json::parse(outcome.out, nullptr, false);
    ASSERT_FALSE(answer.is_discarded()) << outcome.out;
    for (const char* member : {"accepted", "error", "newest", "newer"}) EXPECT_TRUE(answer.contains(member)) << member;
    EXPECT_TRUE(contains(answer, expected)) << "answer:   " << answer.dump() << "\nexpected: " << expected.dump();
}

INSTANTIATE_TEST_SUITE_P(Rules, FeedTool, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FeedToolUse, DescribesTheWholeItemOnOneLine) {
    TempDir dir;
    const std::string path = dir.write(
        "appcast.xml",
        feed(item("2.0", "<sparkle:shortVersionString>2.0 \u202Ebeta</sparkle:shortVersionString>" +
                             enclosure("https://example.org/T.zip") + notesLink("", "https://example.org/n") +
                             "<sparkle:minimumSystemVersion>13.0</sparkle:minimumSystemVersion>")));
    const auto outcome = outcomeOf(TESSAMIR_FEED_TOOL, {path, "--running", "1.0"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1);
    // The JSON keeps the feed's text exact, controls included.
    EXPECT_EQ(nlohmann::json::parse(outcome.out),
              nlohmann::json::parse(R"({"accepted":true,"error":null,"newer":true,"newest":{"version":"2.0",
                "shortVersion":"2.0 \u202Ebeta","title":"Tessamir 2.0","download":"https://example.org/T.zip",
                "releaseNotes":"https://example.org/n","inlineNotes":false,"minimumSystemVersion":"13.0",
                "critical":false}})"));
}

TEST(FeedToolUse, RefusesUnusableArgumentsAndAMissingFeed) {
    TempDir dir;
    const std::string path = dir.write("appcast.xml", feed(""));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {path, "--arch", "ppc"}, {path, "--running"}, {path, "--bogus"}, {path, path}}) {
        const auto outcome = outcomeOf(TESSAMIR_FEED_TOOL, args);
        EXPECT_EQ(outcome.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(outcome.err.find("usage: tessamir-feed FEED.xml"), std::string::npos);
    }
    const auto missing = outcomeOf(TESSAMIR_FEED_TOOL, {dir.file("absent.xml")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace tessamir
