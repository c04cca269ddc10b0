#include "engine/SideEffectNotes.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace tessamir {
namespace {

const std::string kHighland =
    "Highland's Quick Look plugin also previews Fountain screenplay files (and Textbundle); ignoring it "
    "disables previews for those file types too, not just this one.";
const std::string kNova =
    "Nova's Quick Look plugin provides syntax-highlighted previews for every source code and config file "
    "type Nova supports; ignoring it disables those previews too, not just this one.";

// Defined first so that, run on its own or as the binary's first test, it performs the
// table's first use from two threads at once (ctest runs every test in a fresh process).
TEST(SideEffectNoteFirstUse, TwoThreadsAtOnceSeeTheSameTable) {
    std::latch start(2);
    std::optional<std::string> seen[2][2];
    const auto lookUp = [&](int i) {
        start.arrive_and_wait();
        seen[i][0] = sideEffectNote(i == 0 ? "com.panic.Nova.NovaQuickLookPreview"
                                           : "com.quoteunquoteapps.highland2.qlplugin");
        seen[i][1] = sideEffectNote(i == 0 ? "com.quoteunquoteapps.highland.pro.qlplugin"
                                           : "com.panic.Nova.QuickLookPreviewExtension");
    };
    std::thread a(lookUp, 0);
    std::thread b(lookUp, 1);
    a.join();
    b.join();
    EXPECT_EQ(seen[0][0], kNova);
    EXPECT_EQ(seen[0][1], kHighland);
    EXPECT_EQ(seen[1][0], kHighland);
    EXPECT_EQ(seen[1][1], kNova);
}

struct NoteCase {
    const char* name;
    std::string bundleID;
    std::optional<std::string> note;
};
void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class SideEffectNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(SideEffectNote, ExactLookup) {
    EXPECT_EQ(sideEffectNote(GetParam().bundleID), GetParam().note);
}

const NoteCase kCases[] = {
    {"HighlandPro", "com.quoteunquoteapps.highland.pro.qlplugin", kHighland},
    {"Highland2", "com.quoteunquoteapps.highland2.qlplugin", kHighland},
    {"NovaPreview", "com.panic.Nova.NovaQuickLookPreview", kNova},
    {"NovaExtension", "com.panic.Nova.QuickLookPreviewExtension", kNova},
    {"NovaPreviewLowerCase", "com.panic.nova.novaquicklookpreview", std::nullopt},
    {"NovaExtensionLowerCase", "com.panic.nova.quicklookpreviewextension", std::nullopt},
    {"HighlandUpperCase", "COM.QUOTEUNQUOTEAPPS.HIGHLAND2.QLPLUGIN", std::nullopt},
    {"Empty", "", std::nullopt},
    {"PrefixOnly", "com.panic.Nova", std::nullopt},
    {"LongerIdentifier", "com.panic.Nova.QuickLookPreviewExtension.beta", std::nullopt},
    {"TrailingBlank", "com.quoteunquoteapps.highland2.qlplugin ", std::nullopt},
    {"OtherExtension", "com.example.viewer.preview", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, SideEffectNote, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessamir
