#include "platform/DynamicTypes.h"

#include <gtest/gtest.h>

namespace tessamir {
namespace {

using Strings = std::vector<std::string>;

TEST(DynamicTypes, CheckValuesOfUndeclaredExtensions) {
    const struct {
        const char* extension;
        const char* identifier;
    } cases[] = {
        {"mdx", "dyn.ah62d4rv4ge8043d2"},
        {"readme", "dyn.ah62d4rv4ge81e3pbqv00n"},
        {"opml", "dyn.ah62d4rv4ge8086drru"},
        {"gitignore", "dyn.ah62d4rv4ge80s4pyrfx0655wqy"},
        {"t", "dyn.ah62d4rv4ge81k"},  // the shortest: padding bits end the last character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dynamicTypeForFilenameExtension(c.extension), c.identifier) << c.extension;
        EXPECT_EQ(decodeDynamicText(c.identifier), "?0=6:1=" + std::string(c.extension)) << c.extension;
        EXPECT_EQ(dynamicTypeParents(c.identifier), Strings{"public.data"}) << c.extension;
    }
    // The extension as written: its case makes another type.
    EXPECT_NE(dynamicTypeForFilenameExtension("MDX"), dynamicTypeForFilenameExtension("mdx"));
}

TEST(DynamicTypes, EncodingRoundTripsAnyBytes) {
    const std::string texts[] = {"", "?", std::string("a\0b", 3), "\xff\xfe\x80", "?0=7:1=caf\xc3\xa9"};
    for (const std::string& text : texts)
        EXPECT_EQ(decodeDynamicText("dyn.a" + encodeDynamicText(text)), text);
}

TEST(DynamicTypes, ParentsFromTheConformanceCodes) {
    const struct {
        std::string text;
        Strings parents;
    } cases[] = {
        {"?0=6:1=opml", {"public.data"}},
        {"?0=7:1=x", {"public.text"}},
        {"?0=8", {"public.plain-text"}},
        {"?1=x:0=B", {"public.image"}},  // the key's place does not matter
        {"?0=CD", {"public.video", "public.audio"}},
        {"?0=EF6E", {"public.directory", "public.folder", "public.data"}},  // each once
        {"?0=9Z", {}},                // unknown codes
        {"?1=x", {}},                 // no conformance key
        {"?10=6", {}},                // key 10, not key 0
        {"0=6", {}},                  // not the dynamic text's shape
        {"?", {}},
        {"?0=", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dynamicTypeParents("dyn.a" + encodeDynamicText(c.text)), c.parents) << c.text;
}

TEST(DynamicTypes, OtherIdentifiersAreNotDecoded) {
    for (const char* identifier : {"public.data", "dyn.", "dyn.b", "dyn.ah62d4rv4ge8043d2!", "dyn.ah62d4rv4ge8043dl",
                                   "DYN.ah62d4rv4ge8043d2", "", "dyn.a"}) {
        EXPECT_EQ(dynamicTypeParents(identifier), Strings{}) << identifier;
    }
    EXPECT_EQ(decodeDynamicText("public.data"), std::nullopt);
    EXPECT_EQ(decodeDynamicText("dyn.ai"), std::nullopt);  // 'i' is no letter of the alphabet
    EXPECT_EQ(decodeDynamicText("dyn.a"), "");
}

}  // namespace
}  // namespace tessamir
