#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "platform/plist/PropertyListReader.h"
#include "tests/platform/PropertyListTestSupport.h"

namespace tessamir {
namespace {

namespace bp = testing::bplist;
using testing::array;
using testing::BinaryFixture;
using testing::dict;
using ::testing::HasSubstr;
using namespace std::string_literals;

constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();

// ["a", 1]
BinaryFixture smallArray() { return {.objects = {bp::array({1, 2}), bp::ascii("a"), bp::integer(1)}}; }

// Object i is an array holding object i+1 `width` times; the last object is an integer.
BinaryFixture sharedLevels(int levels, int width = 2) {
    BinaryFixture f{.offsetSize = 2, .referenceSize = 2};
    for (int i = 0; i < levels; ++i)
        f.objects.push_back(bp::array(std::vector<std::uint64_t>(static_cast<std::size_t>(width), i + 1), 2));
    f.objects.push_back(bp::integer(7));
    return f;
}

// `depth` arrays nested in one another around an integer.
BinaryFixture nested(int depth) { return sharedLevels(depth, 1); }

std::size_t countValues(const PropertyList& value) {
    std::size_t count = 0;
    std::vector<const PropertyList*> work{&value};
    while (!work.empty()) {
        const PropertyList* v = work.back();
        work.pop_back();
        ++count;
        if (v->asArray())
            for (const PropertyList& item : *v->asArray()) work.push_back(&item);
        if (v->asDictionary())
            for (const auto& entry : *v->asDictionary()) {
                ++count;  // the key
                work.push_back(&entry.value);
            }
    }
    return count;
}

struct RefusalCase {
    const char* name;
    std::string bytes;
    const char* reason;
    PropertyListLimits limits = {};
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

std::string with(BinaryFixture f, auto change) {
    change(f);
    return f.bytes();
}

std::vector<RefusalCase> refusalCases() {
    PropertyListLimits unlimitedObjects;
    unlimitedObjects.maxObjects = std::numeric_limits<std::size_t>::max();
    PropertyListLimits smallText;
    smallText.maxDecodedBytes = 9999;

    // top = [X, Y]; X = 511 nested arrays; Y = [X]: X is fine where first met, one level too
    // deep where met again.
    BinaryFixture sharedDeep{.offsetSize = 2, .referenceSize = 2};
    sharedDeep.objects.push_back(bp::array({1, 513}, 2));
    for (std::uint64_t i = 1; i <= 511; ++i) sharedDeep.objects.push_back(bp::array({i + 1}, 2));
    sharedDeep.objects.push_back(bp::integer(1));     // object 512, inside X
    sharedDeep.objects.push_back(bp::array({1}, 2));  // object 513: Y

    BinaryFixture sharedText{.objects = {bp::array(std::vector<std::uint64_t>(10, 1)), bp::ascii(std::string(1000, 'x'))}};

    return {
        {"TooShort", "bplist00" + std::string(20, '\0'), "too short"},
        {"UnsupportedVersion", "bplist15" + smallArray().bytes().substr(8), "unsupported binary format \"bplist15\""},
        {"ReferenceSize0", with(smallArray(), [](auto& f) { f.referenceSize = 0; }), "reference size 0 is not"},
        {"ReferenceSize9", with(smallArray(), [](auto& f) { f.referenceSize = 9; }), "reference size 9 is not"},
        {"OffsetSize0", with(smallArray(), [](auto& f) { f.offsetSize = 0; }), "offset size 0 is not"},
        {"OffsetSize9", with(smallArray(), [](auto& f) { f.offsetSize = 9; }), "offset size 9 is not"},
        {"NoObjects", with(smallArray(), [](auto& f) { f.objectCountOverride = 0; }), "has no objects"},
        {"ObjectCountOverLimit", with(smallArray(), [](auto& f) { f.objectCountOverride = std::uint64_t{1} << 40; }),
         "declares 1099511627776 objects, more than the limit of 1000000"},
        {"ObjectCountOverflowsTheTable",
         with(smallArray(),
              [](auto& f) {
                  f.offsetSize = 8;
                  f.objectCountOverride = std::uint64_t{1} << 61;  // times 8 wraps to 0
              }),
         "runs into the trailer", unlimitedObjects},
        {"TopObjectOutOfRange", with(smallArray(), [](auto& f) { f.top = 3; }), "top object 3 is out of range"},
        {"TableInsideTheMagic", with(smallArray(), [](auto& f) { f.tableOffsetOverride = 4; }),
         "offset table position 4 is outside"},
        {"TablePastTheEnd", with(smallArray(), [](auto& f) { f.tableOffsetOverride = kUint64Max; }),
         "is outside the list"},
        {"ObjectOffsetInsideTheMagic", with(smallArray(), [](auto& f) { f.offsetOverrides = {{1, 3}}; }),
         "object 1 starts at 3, outside the object area"},
        {"ObjectOffsetInTheTable", with(smallArray(), [](auto& f) { f.offsetOverrides = {{2, 15}}; }),
         "object 2 starts at 15, outside the object area"},
        {"ObjectOffsetInTheTrailer", with(smallArray(), [](auto& f) { f.offsetOverrides = {{2, 20}}; }),
         "object 2 starts at 20, outside the object area"},
        {"ReferenceOutOfRange", BinaryFixture{.objects = {bp::array({1, 9}), bp::integer(1)}}.bytes(),
         "object reference 9 is out of range (2 objects)"},
        {"ArrayHoldsItself", BinaryFixture{.objects = {bp::array({0})}}.bytes(), "object 0 contains itself"},
        {"CycleThroughAnAncestor",
         BinaryFixture{.objects = {bp::array({1}), bp::dict({2}, {0}), bp::ascii("k")}}.bytes(),
         "object 0 contains itself"},
        {"KeyNotAString", BinaryFixture{.objects = {bp::dict({1}, {2}), bp::integer(1), bp::ascii("v")}}.bytes(),
         "object 1 is a dictionary key but not a string"},
        {"Null", BinaryFixture{.objects = {std::string(1, '\x00')}}.bytes(), "null value"},
        {"Fill", BinaryFixture{.objects = {"\x0F"s}}.bytes(), "unknown marker 0x0F"},
        {"Uid", BinaryFixture{.objects = {"\x80\x01"s}}.bytes(), "is a UID"},
        {"Set", BinaryFixture{.objects = {"\xC1\x01"s, bp::integer(1)}}.bytes(), "is a set"},
        {"OrderedSet", BinaryFixture{.objects = {"\xB1\x01"s, bp::integer(1)}}.bytes(), "is a set"},
        {"UnknownMarker", BinaryFixture{.objects = {"\x70"s}}.bytes(), "unknown marker 0x70"},
        {"IntegerOf32Bytes", BinaryFixture{.objects = {"\x15"s + std::string(32, '\1')}}.bytes(),
         "integer of unsupported size"},
        {"RealOf2Bytes", BinaryFixture{.objects = {"\x21\x01\x02"s}}.bytes(), "real of unsupported size"},
        {"DateOf16Bytes", BinaryFixture{.objects = {"\x34"s + std::string(16, '\0')}}.bytes(), "unknown marker 0x34"},
        {"IntegerPastTheEnd", BinaryFixture{.objects = {"\x13\x01\x02"s}}.bytes(), "runs past the object area"},
        {"LengthNotAnInteger", BinaryFixture{.objects = {"\x4F\x50\x01"s}}.bytes(), "malformed length"},
        {"LengthOf16Bytes", BinaryFixture{.objects = {"\x4F\x14"s + std::string(16, '\0')}}.bytes(), "malformed length"},
        {"StringPastTheEnd", BinaryFixture{.objects = {"\x5A"s "abc"}}.bytes(), "object 0 runs past the object area"},
        {"HugeStringLength", BinaryFixture{.objects = {"\x5F\x13"s + bp::bigEndian(kUint64Max, 8)}}.bytes(),
         "runs past the object area"},
        {"ArrayLengthOverflows",
         with(BinaryFixture{.objects = {"\xAF\x13"s + bp::bigEndian(std::uint64_t{1} << 61, 8)}},
              [](auto& f) { f.referenceSize = 8; }),
         "runs past the object area"},
        {"DictionaryLengthOverflows",
         with(BinaryFixture{.objects = {"\xDF\x13"s + bp::bigEndian(std::uint64_t{1} << 60, 8)}},
              [](auto& f) { f.referenceSize = 8; }),
         "runs past the object area"},
        {"InvalidUtf8", BinaryFixture{.objects = {bp::array({1}), bp::ascii("ok \xC3\x28")}}.bytes(),
         "object 1 is an ASCII string holding the byte 0xC3, above 0x7F"},
        {"OverlongUtf8", BinaryFixture{.objects = {bp::ascii("\xC0\xAF"s)}}.bytes(), "holding the byte 0xC0"},
        {"InvalidUtf8Key", BinaryFixture{.objects = {bp::dict({1}, {2}), bp::ascii("\xFF"s), bp::integer(1)}}.bytes(),
         "object 1 is an ASCII string holding the byte 0xFF, above 0x7F"},
        // Valid UTF-8 too: text beyond ASCII is stored as UTF-16.
        {"Utf8InAsciiObject", BinaryFixture{.objects = {bp::ascii("caf\xC3\xA9")}}.bytes(),
         "object 0 is an ASCII string holding the byte 0xC3, above 0x7F"},
        {"HighSurrogateAtTheEnd",
         BinaryFixture{.objects = {bp::utf16(std::u16string{u'a', char16_t(0xD83C)})}}.bytes(), "unpaired UTF-16 surrogate"},
        {"HighSurrogateBeforeALetter",
         BinaryFixture{.objects = {bp::utf16(std::u16string{char16_t(0xD83C), u'a'})}}.bytes(),
         "unpaired UTF-16 surrogate"},
        {"LoneLowSurrogate", BinaryFixture{.objects = {bp::utf16(std::u16string{u'a', char16_t(0xDF89)})}}.bytes(),
         "unpaired UTF-16 surrogate"},
        {"IntegerBeyond64Bits",
         BinaryFixture{.objects = {"\x14"s + bp::bigEndian(1, 8) + bp::bigEndian(0, 8)}}.bytes(),
         "integer outside the 64-bit range"},
        {"NestedDeeperThan512", nested(513).bytes(), "nested deeper than 512 levels"},
        {"SharedSubtreeTooDeepWhereMetAgain", sharedDeep.bytes(), "nested deeper than 512 levels"},
        {"SharedReferencesExpandPastTheBudget", sharedLevels(24).bytes(), "expands to more than 1000000 values"},
        {"SharedTextExpandsPastTheBudget", sharedText.bytes(), "expands to more than 9999 bytes", smallText},
    };
}

class BinaryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BinaryRefusalTest, IsNotAPropertyList) {
    const RefusalCase& c = GetParam();
    const Expected<PropertyList> result = parsePropertyList(c.bytes, c.limits);
    ASSERT_FALSE(result) << "read as " << ::testing::PrintToString(*result);
    EXPECT_EQ(result.error().domain, kPropertyListErrorDomain);
    EXPECT_EQ(result.error().code, 0);
    EXPECT_THAT(result.error().description, ::testing::StartsWith("not a property list: "));
    EXPECT_THAT(result.error().description, HasSubstr(c.reason));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BinaryRefusalTest, ::testing::ValuesIn(refusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryReader, TheSharedReferenceBombIsSmall) {
    // 24 levels of doubly referenced arrays: 25 objects in well under 300 bytes that
    // would expand to 2^25 - 1 values.
    EXPECT_LT(sharedLevels(24).bytes().size(), 300u);
}

TEST(BinaryReader, CountsEverySharedReferenceAgainstTheBudget) {
    const std::string bytes = sharedLevels(10).bytes();  // 2^11 - 1 values
    PropertyListLimits limits;
    limits.maxObjects = 2047;
    const Expected<PropertyList> exact = parsePropertyList(bytes, limits);
    ASSERT_TRUE(exact) << exact.error().description;
    EXPECT_EQ(countValues(*exact), 2047u);
    limits.maxObjects = 2046;
    const Expected<PropertyList> over = parsePropertyList(bytes, limits);
    ASSERT_FALSE(over);
    EXPECT_THAT(over.error().description, HasSubstr("expands to more than 2046 values"));
}

TEST(BinaryReader, ReadsNestingUpToTheDepthLimit) {
    const Expected<PropertyList> result = parsePropertyList(nested(512).bytes());
    ASSERT_TRUE(result) << result.error().description;
    std::size_t depth = 0;
    const PropertyList* v = &*result;
    while (v->asArray()) {
        ++depth;
        v = &v->asArray()->front();
    }
    EXPECT_EQ(depth, 512u);
    EXPECT_EQ(*v->asInteger(), 7);
}

struct ScalarCase {
    const char* name;
    std::string object;
    PropertyList expected;
};

void PrintTo(const ScalarCase& c, std::ostream* out) { *out << c.name; }

class BinaryScalarTest : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(BinaryScalarTest, DecodesTheObject) {
    const Expected<PropertyList> result = parsePropertyList(BinaryFixture{.objects = {GetParam().object}}.bytes());
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(*result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, BinaryScalarTest,
    ::testing::Values(
        ScalarCase{"False", "\x08"s, PropertyList::boolean(false)},
        ScalarCase{"True", "\x09"s, PropertyList::boolean(true)},
        ScalarCase{"OneByteIntegerIsUnsigned", "\x10\xFF"s, PropertyList::integer(255)},
        ScalarCase{"FourByteIntegerIsUnsigned", "\x12\xFF\xFF\xFF\xFF"s, PropertyList::integer(4294967295)},
        ScalarCase{"EightByteIntegerIsSigned", "\x13"s + bp::bigEndian(static_cast<std::uint64_t>(-5), 8),
                   PropertyList::integer(-5)},
        ScalarCase{"SixteenByteUnsigned", "\x14"s + bp::bigEndian(0, 8) + bp::bigEndian(kUint64Max, 8),
                   PropertyList::unsignedInteger(kUint64Max)},
        ScalarCase{"SixteenByteNegative", "\x14"s + bp::bigEndian(kUint64Max, 8) + bp::bigEndian(static_cast<std::uint64_t>(-5), 8),
                   PropertyList::integer(-5)},
        ScalarCase{"FourByteReal", "\x22\x3F\xC0\x00\x00"s, PropertyList::real(1.5)},
        ScalarCase{"EightByteReal", "\x23\xC0\x09\x00\x00\x00\x00\x00\x00"s, PropertyList::real(-3.125)},
        ScalarCase{"Date", "\x33\x41\xC4\xB0\x82\x40\x40\x00\x00"s, PropertyList::date(694224000.5)},
        ScalarCase{"Data", "\x43\x00\x01\xFF"s, testing::data({0, 1, 255})},
        ScalarCase{"SurrogatePair", bp::utf16(std::u16string{u'#', char16_t(0xD83C), char16_t(0xDF89)}),
                   PropertyList("#\xF0\x9F\x8E\x89")},
        ScalarCase{"Utf16WithNul", bp::utf16(std::u16string{u'a', u'\0', u'b'}), PropertyList(std::string("a\0b", 3))},
        ScalarCase{"FifteenCharacters", bp::ascii("fifteen chars!!"), PropertyList("fifteen chars!!")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryReader, ReadsThreeByteOffsetsAndReferences) {
    // libplist writes sizes of 3 bytes for lists with more than 65535 objects.
    const BinaryFixture f{.objects = {bp::array({1, 2}, 3), bp::ascii("a"), bp::integer(1)},
                          .offsetSize = 3,
                          .referenceSize = 3};
    const Expected<PropertyList> result = parsePropertyList(f.bytes());
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(*result, array({"a", PropertyList::integer(1)}));
}

TEST(BinaryReader, RepeatedKeysKeepTheFirstPositionAndTheLastValue) {
    const BinaryFixture f{.objects = {bp::dict({1, 2, 1}, {3, 4, 5}), bp::ascii("a"), bp::ascii("b"), bp::integer(1),
                                      bp::integer(2), bp::integer(3)}};
    const Expected<PropertyList> result = parsePropertyList(f.bytes());
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(*result, dict({{"a", PropertyList::integer(3)}, {"b", PropertyList::integer(2)}}));
}

TEST(BinaryReader, IgnoresObjectsTheTopObjectDoesNotReach) {
    const BinaryFixture f{.objects = {bp::array({2}), std::string(1, '\x00'), bp::ascii("kept")}};
    const Expected<PropertyList> result = parsePropertyList(f.bytes());
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(*result, array({"kept"}));
}

TEST(BinaryReader, RefusesEveryTruncationOfAValidList) {
    const std::string bytes = testing::encodeWithLibplist(testing::extensionInfoPlist(2), testing::Encoding::binary);
    ASSERT_TRUE(parsePropertyList(bytes));
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const Expected<PropertyList> result = parsePropertyList(std::string_view(bytes).substr(0, length));
        EXPECT_FALSE(result) << "a list cut to " << length << " bytes was read";
        if (!result) {
            EXPECT_EQ(result.error().domain, kPropertyListErrorDomain);
        }
    }
}

}  // namespace
}  // namespace tessamir
