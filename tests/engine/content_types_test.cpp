#include "engine/ContentTypes.h"

#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace tessamir {
namespace {

using testing::MemoryFiles;
using testing::PlistEncoding;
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
        MemoryFiles files;
        files.add("/X.appex/Contents/Info.plist", c.plist);
        EXPECT_EQ(supportedContentTypes(files, "/X.appex"), c.types) << c.name;
    }
}

TEST(SupportedContentTypes, WhichInfoPlistIsRead) {
    MemoryFiles files;
    files.add("/Both.appex/Contents/Info.plist", testing::extensionInfoPlist({"from.contents"}, PlistEncoding::binary))
        .add("/Both.appex/Info.plist", testing::extensionInfoPlist({"from.flat"}, PlistEncoding::xml))
        .add("/Flat.appex/Info.plist", testing::extensionInfoPlist({"from.flat"}, PlistEncoding::xml))
        // A broken or unreadable Contents/Info.plist still takes precedence: no fallback.
        .add("/Broken.appex/Contents/Info.plist", "<plist><dict>")
        .add("/Broken.appex/Info.plist", testing::extensionInfoPlist({"from.flat"}, PlistEncoding::xml))
        .addUnreadable("/Folder.appex/Contents/Info.plist")
        .add("/Folder.appex/Info.plist", testing::extensionInfoPlist({"from.flat"}, PlistEncoding::xml))
        .addUnreadable("/Unreadable.appex/Info.plist")
        .add("/Huge.appex/Contents/Info.plist", std::string(8 * 1024 * 1024 + 1, ' '));
    const struct {
        std::string bundle;
        Strings types;
    } cases[] = {
        {"/Both.appex", {"from.contents"}},
        {"/Both.appex/", {"from.contents"}},
        {"/Both.appex//", {"from.contents"}},
        {"/Flat.appex", {"from.flat"}},
        {"/Flat.appex/", {"from.flat"}},
        {"/Broken.appex", {}},
        {"/Folder.appex", {}},
        {"/Unreadable.appex", {}},
        {"/Huge.appex", {}},
        {"/Missing.appex", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(supportedContentTypes(files, c.bundle), c.types) << c.bundle;
}

QLExtensionRecord rec(std::string id, std::optional<std::string> path) {
    return {std::move(id), QLRegistrationState::unmarked, "1", std::move(path)};
}

TEST(BuildSupportedTypesTable, EachBundleKeepsItsOwnDeclaration) {
    MemoryFiles files;
    auto bundle = [&](const std::string& name, const Strings& types) {
        const std::string path = "/Applications/" + name + ".app/Contents/PlugIns/P.appex";
        files.add(path + "/Contents/Info.plist", testing::extensionInfoPlist(types, PlistEncoding::binary));
        return path;
    };
    const std::vector<QLExtensionRecord> records = {
        rec("com.a", bundle("A1", {"a.one"})),
        rec("com.a", bundle("A2", {})),                    // declares nothing: no entry of its own
        rec("com.b", bundle("B1", {"b.one"})),
        rec("com.b", bundle("B2", {"b.two", "b.three"})),  // both copies keep theirs
        rec("com.c", std::nullopt),                        // no path: no entry
        rec("com.d", "/Applications/Missing.app/Contents/PlugIns/P.appex"),
        rec("com.a", "/Applications/A1.app/Contents/PlugIns/P.appex"),  // listed twice: one entry
    };
    const SupportedTypesTable table = buildSupportedTypesTable(records, files);
    EXPECT_EQ(table, (SupportedTypesTable{{"/Applications/A1.app/Contents/PlugIns/P.appex", {"a.one"}},
                                          {"/Applications/B1.app/Contents/PlugIns/P.appex", {"b.one"}},
                                          {"/Applications/B2.app/Contents/PlugIns/P.appex", {"b.two", "b.three"}}}));
}

// An inventory large enough to be read on several threads gives every declaring bundle its
// own entry, whatever identifier it shares, and reads every bundle once.
TEST(BuildSupportedTypesTable, ALargeInventoryKeepsInventoryOrder) {
    MemoryFiles files;
    std::vector<QLExtensionRecord> records;
    SupportedTypesTable expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = "com.shared" + std::to_string(i % 7);
        const std::string path = "/Applications/A" + std::to_string(i) + ".app/Contents/PlugIns/P.appex";
        if (i % 5 != 0) {  // every fifth bundle declares nothing
            const Strings types = {"t." + std::to_string(i)};
            files.add(path + "/Contents/Info.plist", testing::extensionInfoPlist(types, PlistEncoding::xml));
            expected[path] = types;
        }
        records.push_back(rec(id, path));
    }
    EXPECT_EQ(buildSupportedTypesTable(records, files), expected);
    // Declaring bundles are read once; the others twice (Contents/Info.plist, then Info.plist).
    EXPECT_EQ(files.reads(), 800u + 2 * 200u);
}

}  // namespace
}  // namespace tessamir
