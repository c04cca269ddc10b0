/*
 * Feeds values to the binary property list writer and checks the outcome from three sides. One
 * table of values is written, parsed back and compared with the source, with sizes picked around
 * the steps of the format's lengths, integers and references. A few tests compare exact bytes or
 * bits, since a round trip alone would accept a wasteful layout or a lost sign of zero. A second
 * table holds values that must be refused, with the reason expected for each.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/plist/PropertyListBinaryWriter.h"
#include "platform/plist/PropertyListReader.h"
#include "tests/platform/PropertyListTestSupport.h"

namespace tessamir {
namespace {

using namespace std::string_literals;
using testing::array;
using testing::data;
using testing::dict;

// Wraps true in depth arrays, so nestedArrays(2) is [[true]]. Each round moves the value into the
// new array instead of copying it, and the loop uses no call stack, which keeps a depth of 200,000
// affordable.
PropertyList nestedArrays(std::size_t depth) {
    PropertyList value = PropertyList::boolean(true);
    for (std::size_t i = 0; i < depth; ++i) {
        PropertyListArray outer;
        outer.push_back(std::move(value));
        value = PropertyList(std::move(outer));
    }
    return value;
}

// Keys and values are all distinct, so the object count holds even if equal objects were stored
// once: the dictionary plus two per entry. 300 entries give 601 objects, more than one byte can
// number, and 40,000 give 80,001, more than two bytes can.
PropertyList manyKeys(int count) {
    std::vector<PropertyListDictionary::Entry> entries;
    for (int i = 0; i < count; ++i) entries.push_back({"k" + std::to_string(i), PropertyList::integer(-i)});
    return PropertyListDictionary::fromEntries(std::move(entries));
}

// Reals and dates compare by value; these check the bits too (the sign of zero).
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct RoundTripCase {
    const char* name;
    PropertyList value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

std::vector<RoundTripCase> roundTripCases() {
    constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
    constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto kUint64Max = std::numeric_limits<std::uint64_t>::max();
    PropertyListData allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<std::uint8_t>(i));
    // The strings with NULs pass an explicit length, as a plain literal would end at the first
    // one; the length 8 also takes in the literal's own terminator. Lengths 14 and 15 straddle the
    // marker's low four bits, where 15 means that a separate count follows. 255, 256 and 70000
    // then need one-, two- and four-byte counts.
    return {
        {"StringsWithNul", array({std::string("a\0b", 3), std::string(1, '\0'), std::string("\0caf\xC3\xA9\0", 8)})},
        {"UnicodeStrings", array({"caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "party \xF0\x9F\x8E\x89", "\xEF\xBF\xBD",
                                  "\xF4\x8F\xBF\xBF", std::string(20, 'x') + "\xC3\xA9"})},
        {"StringLengths", array({"", std::string(14, 'a'), std::string(15, 'b'), std::string(255, 'c'),
                                 std::string(256, 'd'), std::string(70000, 'e')})},
        {"DatesWithFractions", array({PropertyList::date(787000000.123456789), PropertyList::date(-0.5),
                                      PropertyList::date(-63114076800.25), PropertyList::date(1e-300),
                                      PropertyList::date(NAN), PropertyList::date(INFINITY)})},
        {"Reals", array({PropertyList::real(0.1 + 0.2), PropertyList::real(-0.0), PropertyList::real(5e-324),
                         PropertyList::real(std::numeric_limits<double>::max()), PropertyList::real(NAN),
                         PropertyList::real(-INFINITY), PropertyList::real(1.5f)})},
        {"Integers", array({PropertyList::integer(0), PropertyList::integer(255), PropertyList::integer(256),
                            PropertyList::integer(65535), PropertyList::integer(65536),
                            PropertyList::integer(4294967295), PropertyList::integer(4294967296),
                            PropertyList::integer(kInt64Max), PropertyList::integer(-1),
                            PropertyList::integer(kInt64Min), PropertyList::unsignedInteger(std::uint64_t{1} << 63),
                            PropertyList::unsignedInteger(kUint64Max)})},
        {"Data", array({data({}), data({0}), PropertyList(allBytes), PropertyList(PropertyListData(70000, 0xA5))})},
        {"Booleans", array({PropertyList::boolean(true), PropertyList::boolean(false)})},
        {"NestedContainers",
         dict({{"empty", dict({})},
               {"list", array({array({}), dict({{"deep", array({data({1, 2}), PropertyList::date(1.5)})}})})},
               {"\xC3\xA9t\xC3\xA9 key", "unicode key"}})},
        {"KeyWithNul", PropertyList(PropertyListDictionary::fromEntries({{std::string("a\0b", 3), "v"}}))},
        {"EntryOrderIsKept", dict({{"zebra", "1"}, {"apple", "2"}, {"mango", "3"}})},
        {"TwoByteReferences", manyKeys(300)},
        {"FourByteReferences", manyKeys(40000)},
        {"NestedToTheLimit", nestedArrays(512)},
        {"TopLevelScalar", PropertyList::integer(7)},
    };
}

class BinaryWriterRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BinaryWriterRoundTripTest, ReadsBackExactly) {
    const Expected<std::string> bytes = writeBinaryPropertyList(GetParam().value);
    ASSERT_TRUE(bytes) << bytes.error().description;
    EXPECT_TRUE(bytes->starts_with("bplist00"));
    const Expected<PropertyList> back = parsePropertyList(*bytes);
    ASSERT_TRUE(back) << back.error().description;
    // Equality treats NaN as equal to NaN, so the NaN cases can pass here.
    EXPECT_EQ(*back, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, BinaryWriterRoundTripTest, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryWriter, KeepsTheBitsOfRealsAndDates) {
    const double values[] = {-0.0, 0.1 + 0.2, 5e-324, -NAN, 694224000.000001};
    for (const double v : values) {
        const Expected<std::string> bytes = writeBinaryPropertyList(array({PropertyList::real(v), PropertyList::date(v)}));
        ASSERT_TRUE(bytes);
        const Expected<PropertyList> back = parsePropertyList(*bytes);
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameBits(*back->asArray()->at(0).asReal(), v)) << v;
        EXPECT_TRUE(sameBits(back->asArray()->at(1).asDate()->secondsSince2001, v)) << v;
    }
}

TEST(BinaryWriter, WritesTheSmallestForm) {
    // {"a": true}: the dictionary, its key, its value, a 1-byte offset table and the trailer.
    const Expected<std::string> bytes = writeBinaryPropertyList(dict({{"a", PropertyList::boolean(true)}}));
    ASSERT_TRUE(bytes);
    // The header takes 8 bytes, so the dictionary starts at 8, its key at 11 and its value at 13,
    // which gives the offsets 08 0B 0D; the table itself starts at 14. The trailer holds six zero
    // bytes, both integer sizes as 1, three objects, top object 0 and table offset 14. The key's
    // marker and its letter are separate literals because a hex escape would swallow the a.
    const std::string expected = "bplist00"
                                 "\xD1\x01\x02"
                                 "\x51"
                                 "a"
                                 "\x09"
                                 "\x08\x0B\x0D"s +
                                 std::string(6, '\0') + "\x01\x01"s + testing::bplist::bigEndian(3, 8) +
                                 testing::bplist::bigEndian(0, 8) + testing::bplist::bigEndian(14, 8);
    EXPECT_EQ(*bytes, expected);
}

TEST(BinaryWriter, StoresTextBeyondAsciiAsUtf16) {
    const Expected<std::string> bytes = writeBinaryPropertyList(PropertyList("\xC3\xA9\xF0\x9F\x8E\x89"));
    ASSERT_TRUE(bytes);
    // U+00E9 is one UTF-16 unit and U+1F389 is the pair D83C DF89, so the marker 63 counts three
    // units, not characters or UTF-8 bytes. The seven bytes from offset 8 are the marker and those
    // units. The s suffix keeps the 00 byte from ending the literal.
    EXPECT_EQ(bytes->substr(8, 7), "\x63\x00\xE9\xD8\x3C\xDF\x89"s);
}

struct RefusalCase {
    const char* name;
    // Built when the case runs: a value 200,000 levels deep would otherwise be built and
    // copied at the start of every test in this program.
    PropertyList (*make)();
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class BinaryWriterRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BinaryWriterRefusalTest, FailsWithTheReason) {
    const Expected<std::string> bytes = writeBinaryPropertyList(GetParam().make());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().domain, kPropertyListErrorDomain);
    EXPECT_EQ(bytes.error().code, 0);
    EXPECT_THAT(bytes.error().description, ::testing::StartsWith("cannot be written as a binary property list: "));
    EXPECT_THAT(bytes.error().description, ::testing::HasSubstr(GetParam().reason));
}

// C3 needs a continuation byte and 28 is not one, FF never occurs in UTF-8, and ED A0 80 would
// decode to the surrogate U+D800. Depth 513 is one past the 512 that the round trip accepts. The
// lambdas capture nothing, as they must convert to plain function pointers.
INSTANTIATE_TEST_SUITE_P(
    Values, BinaryWriterRefusalTest,
    ::testing::Values(
        RefusalCase{"InvalidUtf8String", [] { return array({"ok", "caf\xC3\x28"}); }, "not valid UTF-8"},
        RefusalCase{"InvalidUtf8Key", [] { return dict({{"\xFF", "v"}}); }, "not valid UTF-8"},
        RefusalCase{"EncodedSurrogate", [] { return PropertyList("\xED\xA0\x80"); }, "not valid UTF-8"},
        RefusalCase{"NestedDeeperThanTheReader", [] { return nestedArrays(513); }, "nested deeper than 512 levels"},
        RefusalCase{"FarTooDeep", [] { return nestedArrays(200000); }, "nested deeper than 512 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessamir
