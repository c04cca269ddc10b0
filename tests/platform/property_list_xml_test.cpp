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

constexpr const char* kDoctype =
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

std::string plist(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + kDoctype + "<plist version=\"1.0\">\n" + body +
           "\n</plist>\n";
}

std::string nestedArrays(std::size_t depth) {
    std::string body;
    body.reserve(depth * 15);
    for (std::size_t i = 0; i < depth; ++i) body += "<array>";
    body += "<true/>";
    for (std::size_t i = 0; i < depth; ++i) body += "</array>";
    return plist(body);
}

// With a byte-order mark.
std::string utf16LittleEndian(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Without one, as expat recognises it by the zero byte of "<".
std::string utf16BigEndian(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

struct AcceptedCase {
    const char* name;
    std::string xml;
    PropertyList expected;
};

void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

class XmlAcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(XmlAcceptedTest, ReadsTheValue) {
    const Expected<PropertyList> result = parsePropertyList(GetParam().xml);
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(*result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, XmlAcceptedTest,
    ::testing::Values(
        AcceptedCase{"NoDeclarationNoDoctype", "<plist><dict><key>a</key><string>b</string></dict></plist>",
                     dict({{"a", "b"}})},
        AcceptedCase{"EmptyContainers", plist("<array><dict/><array/><dict></dict><string/></array>"),
                     array({dict({}), array({}), dict({}), ""})},
        AcceptedCase{"WhitespaceIsKeptInStrings", plist("<string>  two\n lines\t</string>"), PropertyList("  two\n lines\t")},
        AcceptedCase{"EscapesAndReferences",
                     plist("<string>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#x1F389; &#233; &#13;</string>"),
                     PropertyList("<a> & \"b\" 'c' \xF0\x9F\x8E\x89 \xC3\xA9 \r")},
        AcceptedCase{"CdataAndComments", plist("<!-- note --><string><![CDATA[<raw> & ]]>x</string>"),
                     PropertyList("<raw> & x")},
        AcceptedCase{"Integers",
                     plist("<array><integer>0</integer><integer> -42 </integer><integer>+7</integer>"
                           "<integer>0x1F</integer><integer>-9223372036854775808</integer>"
                           "<integer>18446744073709551615</integer></array>"),
                     array({PropertyList::integer(0), PropertyList::integer(-42), PropertyList::integer(7),
                            PropertyList::integer(31), PropertyList::integer(std::numeric_limits<std::int64_t>::min()),
                            PropertyList::unsignedInteger(std::numeric_limits<std::uint64_t>::max())})},
        AcceptedCase{"Reals",
                     plist("<array><real>1.5</real><real>-2e3</real><real>7</real><real>+infinity</real>"
                           "<real>-inf</real><real>nan</real></array>"),
                     array({PropertyList::real(1.5), PropertyList::real(-2000), PropertyList::real(7),
                            PropertyList::real(INFINITY), PropertyList::real(-INFINITY), PropertyList::real(NAN)})},
        AcceptedCase{"Dates",
                     plist("<array><date>2001-01-01T00:00:00Z</date><date>2023-01-01T00:00:00Z</date>"
                           "<date>1970-01-01T00:00:00Z</date><date>2024-02-29T12:34:56Z</date></array>"),
                     array({PropertyList::date(0), PropertyList::date(694224000), PropertyList::date(-978307200),
                            PropertyList::date(730902896)})},
        AcceptedCase{"DataWithWhitespaceAndPadding",
                     plist("<array><data>\n\tAAEC\n\t/w==\n</data><data>AAE</data><data></data></array>"),
                     array({data({0, 1, 2, 255}), data({0, 1}), data({})})},
        AcceptedCase{"Booleans", plist("<array><true/><false/><true> </true></array>"),
                     array({PropertyList::boolean(true), PropertyList::boolean(false), PropertyList::boolean(true)})},
        AcceptedCase{"TopLevelString", plist("<string>alone</string>"), PropertyList("alone")},
        AcceptedCase{"RepeatedKeyKeepsTheLastValue",
                     plist("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
                           "<key>a</key><integer>3</integer></dict>"),
                     dict({{"a", PropertyList::integer(3)}, {"b", PropertyList::integer(2)}})},
        AcceptedCase{"Latin1Document",
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xE9</string></plist>",
                     PropertyList("caf\xC3\xA9")},
        AcceptedCase{"Utf16Document",
                     utf16LittleEndian(u"<plist><true/></plist>"),
                     PropertyList::boolean(true)},
        AcceptedCase{"Utf16SurrogatePair", utf16LittleEndian(u"<plist><string>#\xD83C\xDF89</string></plist>"),
                     PropertyList("#\xF0\x9F\x8E\x89")},
        AcceptedCase{"Utf16BigEndianWithoutMark", utf16BigEndian(u"<plist><string>\xD83C\xDF89</string></plist>"),
                     PropertyList("\xF0\x9F\x8E\x89")},
        // Out of the double range: infinity when too large, zero when too small.
        AcceptedCase{"RealsOutOfRange",
                     plist("<array><real>1e400</real><real>-1e400</real><real>1e-400</real><real>-1e-400</real>"
                           "<real>123456e999999999999</real><real>0.000001e-320</real><real>1e-310</real></array>"),
                     array({PropertyList::real(INFINITY), PropertyList::real(-INFINITY), PropertyList::real(0),
                            PropertyList::real(-0.0), PropertyList::real(INFINITY), PropertyList::real(0),
                            PropertyList::real(1e-310)})},
        AcceptedCase{"InfoPlistWithAnOutOfRangeReal",
                     plist("<dict><key>CFBundleIdentifier</key><string>com.example.preview</string>"
                           "<key>Scale</key><real>1e400</real></dict>"),
                     dict({{"CFBundleIdentifier", "com.example.preview"}, {"Scale", PropertyList::real(INFINITY)}})}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::string xml;
    const char* reason;
    PropertyListLimits limits = {};
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class XmlRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(XmlRefusalTest, IsNotAPropertyList) {
    const RefusalCase& c = GetParam();
    const Expected<PropertyList> result = parsePropertyList(c.xml, c.limits);
    ASSERT_FALSE(result) << "read as " << ::testing::PrintToString(*result);
    EXPECT_EQ(result.error().domain, kPropertyListErrorDomain);
    EXPECT_THAT(result.error().description, ::testing::StartsWith("not a property list: "));
    EXPECT_THAT(result.error().description, HasSubstr(c.reason));
}

std::vector<RefusalCase> refusalCases() {
    PropertyListLimits fewValues;
    fewValues.maxObjects = 3;
    PropertyListLimits littleText;
    littleText.maxDecodedBytes = 10;
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"haha\">\n<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">\n<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n"
        "<plist><string>&d;</string></plist>";
    return {
        {"Empty", "", "XML error at line 1: no element found"},
        {"Garbage", "{ key = value; }", "XML error at line 1: not well-formed"},
        {"Unclosed", plist("<dict>"), "mismatched tag"},
        {"InvalidUtf8", plist("<string>caf\xC3\x28</string>"), "XML error"},
        {"ControlCharacter", plist("<string>a\x01</string>"), "XML error"},
        {"EntityExpansion", laughs, "the document declares an entity"},
        {"ExternalEntity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<plist><string>&x;</string></plist>",
         "the document declares an entity"},
        {"ParameterEntity", "<!DOCTYPE plist [<!ENTITY % p \"x\">]><plist><true/></plist>",
         "the document declares an entity"},
        {"UndeclaredEntityWithExternalDtd", plist("<string>&secret;</string>"),
         "reference to the undeclared entity secret"},
        {"UndeclaredEntityWithoutDtd", "<plist><string>&secret;</string></plist>", "undefined entity"},
        {"RootIsNotPlist", "<dict><key>a</key><string>b</string></dict>", "the root element is <dict>, not <plist>"},
        {"UnknownElement", plist("<dict><key>a</key><set/></dict>"), "unknown element <set>"},
        {"ElementInsideString", plist("<string>a<b/></string>"), "element <b> inside <string>"},
        {"TextInDictionary", plist("<dict>stray<key>a</key><true/></dict>"), "text outside a value"},
        {"TextInPlist", "<plist>hello<true/></plist>", "text outside a value"},
        {"KeyWithoutValue", plist("<dict><key>a</key></dict>"), "the key \"a\" has no value"},
        {"ValueWithoutKey", plist("<dict><string>x</string></dict>"), "a value without a key in <dict>"},
        {"TwoKeys", plist("<dict><key>a</key><key>b</key><true/></dict>"), "two keys in a row"},
        {"KeyInArray", plist("<array><key>a</key></array>"), "<key> outside a dictionary"},
        {"KeyAtTop", plist("<key>a</key>"), "<key> outside a dictionary"},
        {"TwoValues", plist("<true/><false/>"), "more than one value in <plist>"},
        {"EmptyPlist", "<plist version=\"1.0\"> </plist>", "empty <plist>"},
        {"IntegerWithJunk", plist("<integer>12a</integer>"), "<integer> \"12a\" is not a 64-bit integer"},
        {"IntegerEmpty", plist("<integer></integer>"), "is not a 64-bit integer"},
        {"IntegerDoubleSign", plist("<integer>--1</integer>"), "is not a 64-bit integer"},
        {"IntegerBelowInt64", plist("<integer>-9223372036854775809</integer>"), "is not a 64-bit integer"},
        {"IntegerAboveUint64", plist("<integer>18446744073709551616</integer>"), "is not a 64-bit integer"},
        {"RealWithJunk", plist("<real>1.5x</real>"), "<real> \"1.5x\" is not a number"},
        {"RealThatIsOnlyAnExponent", plist("<real>e400</real>"), "is not a number"},
        {"Utf16HighSurrogateBeforeALetter", utf16LittleEndian(u"<plist><string>\xD83C" u"a</string></plist>"),
         "UTF-16 text with an unpaired surrogate at byte 32"},
        {"Utf16HighSurrogateAtTheEnd", utf16LittleEndian(u"<plist><string>a</string></plist>\xD83C"),
         "unpaired surrogate"},
        {"Utf16LoneLowSurrogate", utf16LittleEndian(u"<plist><string>\xDF89</string></plist>"), "unpaired surrogate"},
        {"Utf16BigEndianWithoutMark", utf16BigEndian(u"<plist><string>\xD83C" u"a</string></plist>"),
         "unpaired surrogate at byte 30"},
        {"DateWithoutZone", plist("<date>2023-01-01T00:00:00</date>"), "is not of the form"},
        {"DateWithSpace", plist("<date>2023-01-01 00:00:00Z</date>"), "is not of the form"},
        {"DateFebruary30", plist("<date>2023-02-30T00:00:00Z</date>"), "is not of the form"},
        {"DateFebruary29NotLeap", plist("<date>2100-02-29T00:00:00Z</date>"), "is not of the form"},
        {"DateHour24", plist("<date>2023-01-01T24:00:00Z</date>"), "is not of the form"},
        {"DataNotBase64", plist("<data>AA@A</data>"), "<data> is not valid base64"},
        {"DataAfterPadding", plist("<data>AA==AA==</data>"), "<data> is not valid base64"},
        {"DataOneSextetOver", plist("<data>AAAAA</data>"), "<data> is not valid base64"},
        {"TrueWithText", plist("<true>yes</true>"), "<true> holds text"},
        {"NestedDeeperThan512", nestedArrays(513), "nested deeper than 512 levels"},
        {"NestedHalfAMillionLevels", nestedArrays(500'000), "nested deeper than 512 levels"},
        {"MoreValuesThanTheBudget", plist("<array><true/><true/><true/></array>"), "more than 3 values", fewValues},
        {"TextOverTheCap", plist("<string>01234567890</string>"), "a text of more than 10 bytes", littleText},
        {"TextsOverTheCapTogether", plist("<array><string>012345</string><string>012345</string></array>"),
         "a text of more than 4 bytes", littleText},
    };
}

INSTANTIATE_TEST_SUITE_P(Documents, XmlRefusalTest, ::testing::ValuesIn(refusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReader, ReadsNestingUpToTheDepthLimit) {
    const Expected<PropertyList> result = parsePropertyList(nestedArrays(512));
    ASSERT_TRUE(result) << result.error().description;
}

TEST(XmlReader, ErrorsNameTheLine) {
    const Expected<PropertyList> result = parsePropertyList("<plist>\n<dict>\n<key>a</key>\n<oops>\n</dict></plist>");
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().description, HasSubstr("unknown element <oops>"));
    const Expected<PropertyList> malformed = parsePropertyList("<plist>\n<dict>\n</array>\n</plist>");
    ASSERT_FALSE(malformed);
    EXPECT_THAT(malformed.error().description, HasSubstr("line 3"));
}

TEST(Reader, RefusesInputOverTheSizeCap) {
    PropertyListLimits limits;
    limits.maxInputBytes = 20;
    const std::string xml = "<plist><true/></plist>";  // 22 bytes
    const Expected<PropertyList> result = parsePropertyList(xml, limits);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().description, HasSubstr("input of 22 bytes is larger than 20 bytes"));
    limits.maxInputBytes = 22;
    EXPECT_TRUE(parsePropertyList(xml, limits));
}

}  // namespace
}  // namespace tessamir
