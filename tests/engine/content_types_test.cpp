#include "engine/ContentTypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "EngineTestSupport.h"

namespace tessamir {
namespace {

using testing::PlistEncoding;
using testing::TempDir;
using Strings = std::vector<std::string>;

const char* kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

std::string xmlWithAttributes(const std::string& attributesBody) {
    return std::string(kXmlHead) + "<dict><key>NSExtension</key><dict><key>NSExtensionAttributes</key><dict>" +
           attributesBody + "</dict></dict></dict></plist>\n";
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string pseudoRandomBytes(std::size_t count) {
    std::string out;
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out += static_cast<char>(state & 0xFF);
    }
    return out;
}

TEST(SupportedContentTypes, DeclarationShapes) {
    const struct {
        const char* name;
        std::string plist;
        Strings types;
    } cases[] = {
        {"Xml", testing::extensionInfoPlist({"public.plain-text", "net.daringfireball.markdown", "public.plain-text"}, PlistEncoding::xml),
         {"public.plain-text", "net.daringfireball.markdown", "public.plain-text"}},
        {"Binary", testing::extensionInfoPlist({"public.png", "Public.PNG "}, PlistEncoding::binary), {"public.png", "Public.PNG "}},
        {"SingleStringInsteadOfArray", xmlWithAttributes("<key>QLSupportedContentTypes</key><string>public.png</string>"), {}},
        {"ArrayWithANumber",
         xmlWithAttributes("<key>QLSupportedContentTypes</key><array><string>a.b</string><integer>3</integer></array>"), {}},
        {"EmptyArray", xmlWithAttributes("<key>QLSupportedContentTypes</key><array/>"), {}},
        {"AttributesAtTopLevel",
         std::string(kXmlHead) + "<dict><key>NSExtensionAttributes</key><dict><key>QLSupportedContentTypes</key>"
                                 "<array><string>a.b</string></array></dict></dict></plist>",
         {}},
        {"NSExtensionNotADictionary", std::string(kXmlHead) + "<dict><key>NSExtension</key><array/></dict></plist>", {}},
        {"TopLevelArray", std::string(kXmlHead) + "<array><string>a.b</string></array></plist>", {}},
        {"NotAPropertyList", "hello", {}},
        {"TruncatedBinary", testing::extensionInfoPlist({"public.png"}, PlistEncoding::binary).substr(0, 40), {}},
        {"Empty", "", {}},
        {"NestedHalfAMillionDeep", std::string(kXmlHead) + repeated("<array>", 500000) + repeated("</array>", 500000) + "</plist>", {}},
        {"RandomBytesAfterABinaryHeader", "bplist00" + pseudoRandomBytes(4096), {}},
        {"EntityExpansion",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<plist><dict><key>NSExtension</key><dict><key>NSExtensionAttributes</key><dict>"
         "<key>QLSupportedContentTypes</key><array><string>&b;</string></array></dict></dict></dict></plist>",
         {}},
    };
    for (const auto& c : cases) {
        TempDir tree;
        tree.write("X.appex/Contents/Info.plist", c.plist);
        EXPECT_EQ(supportedContentTypes(tree.path() + "/X.appex"), c.types) << c.name;
    }
}

TEST(SupportedContentTypes, WhichInfoPlistIsRead) {
    TempDir tree;
    const std::string both = tree.path() + "/Both.appex";
    tree.write("Both.appex/Contents/Info.plist", testing::extensionInfoPlist({"from.contents"}, PlistEncoding::binary));
    tree.write("Both.appex/Info.plist", testing::extensionInfoPlist({"from.flat"}, PlistEncoding::xml));
    tree.write("Flat.appex/Info.plist", testing::extensionInfoPlist({"from.flat"}, PlistEncoding::xml));
    // A broken Contents/Info.plist still takes precedence: no fallback to the flat one.
    tree.write("Broken.appex/Contents/Info.plist", "<plist><dict>");
    tree.write("Broken.appex/Info.plist", testing::extensionInfoPlist({"from.flat"}, PlistEncoding::xml));
    std::filesystem::create_directories(tree.path() + "/Empty.appex");
    tree.write("AFile.appex", "not a folder");
    ::symlink((tree.path() + "/nowhere").c_str(), (tree.path() + "/Dangling.appex").c_str());
    const struct {
        std::string bundle;
        Strings types;
    } cases[] = {
        {both, {"from.contents"}},
        {both + "/", {"from.contents"}},
        {both + "//", {"from.contents"}},
        {tree.path() + "/Flat.appex", {"from.flat"}},
        {tree.path() + "/Flat.appex/", {"from.flat"}},
        {tree.path() + "/Broken.appex", {}},
        {tree.path() + "/Empty.appex", {}},
        {tree.path() + "/Missing.appex", {}},
        {tree.path() + "/AFile.appex", {}},
        {tree.path() + "/Dangling.appex", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(supportedContentTypes(c.bundle), c.types) << c.bundle;
}

TEST(SupportedContentTypes, HugeInfoPlistIsRefusedWithoutReading) {
    TempDir tree;
    const std::string file = tree.write("Huge.appex/Contents/Info.plist", "");
    ASSERT_EQ(::truncate(file.c_str(), 100 * 1024 * 1024), 0);
    EXPECT_EQ(supportedContentTypes(tree.path() + "/Huge.appex"), Strings{});
}

QLExtensionRecord rec(std::string id, std::optional<std::string> path) {
    return {std::move(id), QLRegistrationState::unmarked, "1", std::move(path)};
}

TEST(BuildSupportedTypesTable, LaterDeclarationsReplaceEarlierOnesAndEmptyOnesDoNot) {
    TempDir root;
    auto bundle = [&](const std::string& name, const Strings& types) {
        root.write("Applications/" + name + ".app/Contents/PlugIns/P.appex/Contents/Info.plist",
                   testing::extensionInfoPlist(types, PlistEncoding::binary));
        return "/Applications/" + name + ".app/Contents/PlugIns/P.appex";
    };
    const std::vector<QLExtensionRecord> records = {
        rec("com.a", bundle("A1", {"a.one"})),
        rec("com.a", bundle("A2", {})),                 // declares nothing: keeps A1's
        rec("com.b", bundle("B1", {"b.one"})),
        rec("com.b", bundle("B2", {"b.two", "b.three"})),  // later one wins
        rec("com.c", std::nullopt),                     // no path: no entry
        rec("com.d", "/Applications/Missing.app/Contents/PlugIns/P.appex"),
        rec("com.e", std::nullopt),
        rec("com.e", bundle("E", {"e.one"})),
    };
    const SupportedTypesTable table = buildSupportedTypesTable(records, SystemRoot(root.path()));
    EXPECT_EQ(table, (SupportedTypesTable{{"com.a", {"a.one"}}, {"com.b", {"b.two", "b.three"}}, {"com.e", {"e.one"}}}));
}

}  // namespace
}  // namespace tessamir
