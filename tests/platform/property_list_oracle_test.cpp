// Valid lists written by libplist, in both encodings, must read back as libplist itself
// reads them, and as the value they were made from; and libplist must read what our binary
// writer wrote as the value it was made from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "platform/plist/PropertyListBinaryWriter.h"
#include "platform/plist/PropertyListReader.h"
#include "tests/platform/PropertyListTestSupport.h"

namespace tessamir {
namespace {

using testing::array;
using testing::data;
using testing::dict;
using testing::Encoding;

struct OracleCase {
    const char* name;
    PropertyList value;
};

void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.name; }

// The largest item is 69,999 * 7919 = 554,322,081, which fits in a 32-bit int. No two items are
// equal, so 70,000 of them make 70,001 objects with the array, and references need more than two
// bytes.
PropertyList manyIntegers(int count) {
    PropertyListArray items;
    for (int i = 0; i < count; ++i) items.push_back(PropertyList::integer(i * 7919));
    return items;
}

PropertyList manyKeys(int count) {
    PropertyListDictionary d;
    for (int i = 0; i < count; ++i) d.set("key" + std::to_string(i), PropertyList::integer(i));
    return d;
}

// nestedArrays(2) is [["core", 0], 1]: the nested part comes first and a number follows it, so a
// reader has to return to each outer array after finishing the inner one.
PropertyList nestedArrays(int depth) {
    PropertyList value = "core";
    for (int i = 0; i < depth; ++i) value = array({value, PropertyList::integer(i)});
    return value;
}

std::vector<OracleCase> oracleCases() {
    PropertyListData bytes300;
    // Only the low byte of i * 31 is kept, so i = 9 gives 279 - 256 = 23. As 31 is odd, the first
    // 256 rounds produce each byte value once.
    for (int i = 0; i < 300; ++i) bytes300.push_back(static_cast<std::uint8_t>(i * 31));
    // These cases go through XML as well as binary, so the dates are whole seconds, which is all
    // the XML form holds. In seconds from 2001, -978307200 is the start of 1970 and 694224000 the
    // start of 2023. SharedValues repeats one string as key and value, so a binary file may hold
    // several references to a single object.
    return {
        {"EmptyDictionary", dict({})},
        {"ExtensionInfoPlist", testing::extensionInfoPlist(7)},
        {"Booleans", array({PropertyList::boolean(true), PropertyList::boolean(false)})},
        {"Integers", array({PropertyList::integer(0), PropertyList::integer(1), PropertyList::integer(255),
                            PropertyList::integer(256), PropertyList::integer(65535), PropertyList::integer(65536),
                            PropertyList::integer(4294967295), PropertyList::integer(4294967296),
                            PropertyList::integer(std::numeric_limits<std::int64_t>::max()),
                            PropertyList::integer(-1), PropertyList::integer(-300),
                            PropertyList::integer(std::numeric_limits<std::int64_t>::min())})},
        {"Reals", array({PropertyList::real(0.5), PropertyList::real(-3.25), PropertyList::real(1e300),
                         PropertyList::real(3), PropertyList::real(0.1), PropertyList::real(-2.5e-8)})},
        {"Dates", array({PropertyList::date(0), PropertyList::date(694224000), PropertyList::date(-978307200),
                         PropertyList::date(-31622400)})},
        {"Data", array({data({}), data({0}), data({0xFF, 0x00, 0x7F}), PropertyList(bytes300)})},
        {"Strings", array({"", "plain", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                           "party \xF0\x9F\x8E\x89 time", "<&>\"'", std::string(300, 'x'),
                           "mixed \xC3\xA9 and " + std::string(40, 'y')})},
        {"TopLevelArray", array({"a", dict({{"b", array({})}})})},
        {"TopLevelString", PropertyList("just a string")},
        {"SharedValues", array({"same", "same", dict({{"same", "same"}}), dict({{"same", "other"}})})},
        {"ManyKeys", manyKeys(40)},
        {"WideReferences", manyIntegers(70000)},
        {"NestedArrays", nestedArrays(100)},
    };
}

// Combine yields a tuple, so each list is tested once per encoding.
class OracleTest : public ::testing::TestWithParam<std::tuple<OracleCase, Encoding>> {};

TEST_P(OracleTest, ReadsWhatLibplistWrote) {
    const auto& [oracleCase, encoding] = GetParam();
    const std::string bytes = testing::encodeWithLibplist(oracleCase.value, encoding);
    ASSERT_FALSE(bytes.empty());
    const std::optional<PropertyList> expected = testing::decodeWithLibplist(bytes, encoding);
    ASSERT_TRUE(expected) << "libplist could not read its own output";

    const Expected<PropertyList> actual = parsePropertyList(bytes);
    ASSERT_TRUE(actual) << actual.error().description;
    EXPECT_EQ(*actual, *expected);
    // Agreeing with libplist is not enough: if its encoder dropped something, both readers would
    // agree on the reduced value.
    EXPECT_EQ(*actual, oracleCase.value);
}

// There is no encoding parameter here, since the writer under test produces binary only.
class WriterOracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(WriterOracleTest, LibplistReadsWhatWeWrote) {
    const Expected<std::string> bytes = writeBinaryPropertyList(GetParam().value);
    ASSERT_TRUE(bytes) << bytes.error().description;
    const std::optional<PropertyList> read = testing::decodeWithLibplist(*bytes, Encoding::binary);
    ASSERT_TRUE(read) << "libplist refused the list";
    EXPECT_EQ(*read, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Lists, WriterOracleTest, ::testing::ValuesIn(oracleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Lists, OracleTest,
                         ::testing::Combine(::testing::ValuesIn(oracleCases()),
                                            ::testing::Values(Encoding::binary, Encoding::xml)),
                         [](const auto& info) {
                             // Both encodings of a list share its case name, so the suffix keeps
                             // the test names unique. std::get is needed because the comma in a
                             // structured binding would split the macro's arguments.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Encoding::binary ? "_Binary" : "_Xml");
                         });

}  // namespace
}  // namespace tessamir
