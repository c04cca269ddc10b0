/*
 * Checks the XML writer by exact text, by reading its output back and by the errors it gives. The
 * round-trip table sends each value through our reader and, where the case allows it, through
 * libplist too, so a mistake shared by our writer and reader still shows. The other tests cover
 * layout and what XML carries only in part or not at all: fractions of a second, control
 * characters, far dates and nesting beyond 512 levels.
 */
#include "platform/plist/PropertyListXmlWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/plist/PropertyListReader.h"
#include "tests/platform/PropertyListTestSupport.h"

namespace tessamir {
namespace {

using testing::array;
using testing::data;
using testing::dict;
using ::testing::HasSubstr;

TEST(XmlWriter, WritesTheStandardForm) {
    const PropertyList value = dict({
        {"Name", "A & B <c>"},
        {"Items", array({PropertyList::integer(-3), PropertyList::boolean(true), dict({})})},
        {"Blob", data({0, 1, 2, 3})},
        {"When", PropertyList::date(694224000)},
        {"Ratio", PropertyList::real(0.25)},
    });
    const Expected<std::string> xml = writeXmlPropertyList(value);
    ASSERT_TRUE(xml) << xml.error().description;
    // A child sits one tab deeper than its container, but the plist element adds no level, so the
    // top dictionary has no tab. An empty container becomes a single tag. Base64 of 00 01 02 03 is
    // AAECAw==, on a line of its own at the indentation of its tag.
    EXPECT_EQ(*xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>Name</key>\n"
              "\t<string>A &amp; B &lt;c&gt;</string>\n"
              "\t<key>Items</key>\n"
              "\t<array>\n"
              "\t\t<integer>-3</integer>\n"
              "\t\t<true/>\n"
              "\t\t<dict/>\n"
              "\t</array>\n"
              "\t<key>Blob</key>\n"
              "\t<data>\n"
              "\tAAECAw==\n"
              "\t</data>\n"
              "\t<key>When</key>\n"
              "\t<date>2023-01-01T00:00:00Z</date>\n"
              "\t<key>Ratio</key>\n"
              "\t<real>0.25</real>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(XmlWriter, BreaksLongDataIntoLines) {
    PropertyListData bytes(100, 0xAB);
    const Expected<std::string> xml = writeXmlPropertyList(PropertyList(bytes));
    ASSERT_TRUE(xml);
    std::size_t lines = 0;
    // Starts just after the opening tag, which is 7 characters with its newline, and counts lines
    // until one begins with the closing tag, also 7. That works because top-level data is not
    // indented.
    for (std::size_t pos = xml->find("<data>\n") + 7; xml->compare(pos, 7, "</data>") != 0; ++lines) {
        const std::size_t end = xml->find('\n', pos);
        EXPECT_LE(end - pos, 76u);
        pos = end + 1;
    }
    // 100 bytes make 34 groups of three, the last one padded, and 34 * 4 = 136, which takes two
    // lines of at most 76.
    EXPECT_EQ(lines, 2u);  // 136 base64 characters
}

struct RoundTripCase {
    const char* name;
    PropertyList value;
    // Cases can leave this out; only those that end in false skip the libplist half.
    bool libplistToo = true;  // libplist cannot hold unsigned values above INT64_MAX, nor NaN in XML
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

std::vector<RoundTripCase> roundTripCases() {
    PropertyListData allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<std::uint8_t>(i));
    PropertyList deep = "core";
    // Round 0 makes a dictionary and round 49 an array, so both kinds take turns through 50
    // levels.
    for (int i = 0; i < 50; ++i) deep = i % 2 ? array({deep}) : dict({{"level", deep}});
    // An XML parser turns a raw carriage return into a line feed, so the cr case survives only if
    // the writer escapes it. The text &amp; has to come back as those five characters, so its
    // ampersand needs escaping too. Dates are whole seconds because the written form has no
    // fraction; FarDates holds the first second of year 1 and the last of 9999.
    return {
        {"EmptyDictionary", dict({})},
        {"EmptyArray", array({})},
        {"EmptyString", PropertyList("")},
        {"StringsNeedingEscapes",
         array({"a<b&c>d", "]]>", "&amp; stays literal", "\"quoted\" 'single'", "line\nbreak", "cr\rlf\r\n", "\ttab",
                "  spaces  ", " ", "\n", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\x89"})},
        {"KeysNeedingEscapes", dict({{"<key & more>", "v"}, {"", "empty key"}, {" spaced ", "x"}})},
        {"Data", array({data({}), data({7}), data({7, 8}), data({7, 8, 9}), PropertyList(allBytes)})},
        {"NestedContainers", dict({{"a", array({dict({{"b", array({array({}), dict({})})}}), "c"})}, {"d", dict({})}})},
        {"Deep", deep},
        {"Integers", array({PropertyList::integer(0), PropertyList::integer(std::numeric_limits<std::int64_t>::min()),
                            PropertyList::integer(std::numeric_limits<std::int64_t>::max())})},
        {"LargeUnsigned", PropertyList::unsignedInteger(std::numeric_limits<std::uint64_t>::max()), false},
        {"Reals", array({PropertyList::real(0.1), PropertyList::real(-1e-300), PropertyList::real(123456789.125),
                         PropertyList::real(5e-324), PropertyList::real(1.7976931348623157e308)})},
        {"NonFiniteReals", array({PropertyList::real(INFINITY), PropertyList::real(-INFINITY),
                                  PropertyList::real(NAN)}), false},
        {"Dates", array({PropertyList::date(0), PropertyList::date(-978307200), PropertyList::date(694224000)})},
        {"FarDates", array({PropertyList::date(-63113904000), PropertyList::date(252423993599)}), false},
        {"ExtensionInfoPlist", testing::extensionInfoPlist(5)},
        {"TopLevelInteger", PropertyList::integer(9)},
    };
}

class XmlRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(XmlRoundTripTest, ReadsBackEqual) {
    const RoundTripCase& c = GetParam();
    const Expected<std::string> xml = writeXmlPropertyList(c.value);
    ASSERT_TRUE(xml) << xml.error().description;
    const Expected<PropertyList> ours = parsePropertyList(*xml);
    ASSERT_TRUE(ours) << ours.error().description << "\n" << *xml;
    EXPECT_EQ(*ours, c.value);
    if (c.libplistToo) {
        const std::optional<PropertyList> theirs = testing::decodeWithLibplist(*xml, testing::Encoding::xml);
        ASSERT_TRUE(theirs) << *xml;
        EXPECT_EQ(*theirs, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, XmlRoundTripTest, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlWriter, WritesDatesInWholeSecondsRoundedDown) {
    // Rounding down matters before 2001: -0.5 becomes the last second of 2000, where cutting off
    // the fraction would give 0 and so 2001.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.75, "2001-01-01T00:00:00Z"},
        {-0.5, "2000-12-31T23:59:59Z"},
        {694224000.999, "2023-01-01T00:00:00Z"},
        {-63113904000, "0001-01-01T00:00:00Z"},
        {252423993599, "9999-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        const Expected<std::string> xml = writeXmlPropertyList(PropertyList::date(c.seconds));
        ASSERT_TRUE(xml) << c.seconds;
        EXPECT_THAT(*xml, HasSubstr(std::string("<date>") + c.text + "</date>")) << c.seconds;
    }
}

TEST(XmlWriter, RefusesWhatXmlCannotCarry) {
    // 252423993600 is one second after the last date allowed and -63113904001 one before the
    // first. NaN compares false with any bound, so a range check has to accept only what is inside
    // rather than look for what is outside. The string with U+0000 needs its explicit length, or
    // it would end after the a.
    const struct {
        const char* name;
        PropertyList value;
        const char* reason;
    } cases[] = {
        {"nul", PropertyList(std::string("a\0b", 3)), "holds U+0000"},
        {"control character", array({"ok", "bell\x07"}), "holds U+0007"},
        {"control character in a key", dict({{"k\x1F", "v"}}), "holds U+001F"},
        {"noncharacter", PropertyList("\xEF\xBF\xBE"), "holds U+FFFE"},
        {"invalid UTF-8", PropertyList("\xC3\x28"), "not valid UTF-8"},
        {"date after 9999", PropertyList::date(252423993600), "outside the years 0001 to 9999"},
        {"date before 0001", PropertyList::date(-63113904001), "outside the years 0001 to 9999"},
        {"date NaN", PropertyList::date(NAN), "outside the years 0001 to 9999"},
        {"date infinite", PropertyList::date(INFINITY), "outside the years 0001 to 9999"},
    };
    for (const auto& c : cases) {
        const Expected<std::string> xml = writeXmlPropertyList(c.value);
        ASSERT_FALSE(xml) << c.name;
        EXPECT_EQ(xml.error().domain, kPropertyListErrorDomain);
        EXPECT_THAT(xml.error().description, ::testing::StartsWith("cannot be written as an XML property list: "));
        EXPECT_THAT(xml.error().description, HasSubstr(c.reason)) << c.name;
    }
}

// nestedArrays(2) is [[1]]; moving the value keeps each round cheap even at a depth of 500,000.
PropertyList nestedArrays(std::size_t depth) {
    PropertyList value = PropertyList::integer(1);
    for (std::size_t i = 0; i < depth; ++i) {
        PropertyListArray wrapper;
        wrapper.push_back(std::move(value));
        value = PropertyList(std::move(wrapper));
    }
    return value;
}

TEST(XmlWriter, WritesNestingUpToTheReadersLimit) {
    // 512 arrays are accepted, so the integer inside them does not count as a level.
    const PropertyList value = nestedArrays(512);
    const Expected<std::string> xml = writeXmlPropertyList(value);
    ASSERT_TRUE(xml) << xml.error().description;
    const Expected<PropertyList> back = parsePropertyList(*xml);
    ASSERT_TRUE(back) << back.error().description;
    EXPECT_EQ(*back, value);
}

TEST(XmlWriter, RefusesDeeperNestingWithoutRecursion) {
    for (const std::size_t depth : {std::size_t{513}, std::size_t{500'000}}) {
        // The dictionary adds a level of its own, so these values are 514 and 500,001 levels deep.
        // At the second depth a writer that recursed once per level would be likely to run out of
        // stack.
        const Expected<std::string> xml = writeXmlPropertyList(dict({{"deep", nestedArrays(depth)}}));
        ASSERT_FALSE(xml) << depth;
        EXPECT_THAT(xml.error().description, HasSubstr("nested deeper than 512 levels"));
    }
}

}  // namespace
}  // namespace tessamir
