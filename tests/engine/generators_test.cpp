#include "engine/Generators.h"

#include <gtest/gtest.h>

namespace tessamir {
namespace {

struct LineCase {
    const char* name;
    std::string line;
    std::optional<QLGenerator> expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class GeneratorLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(GeneratorLine, LastParenthesisedGroupIsTheVersion) {
    EXPECT_EQ(parseGeneratorLine(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorLine,
    ::testing::Values(
        LineCase{"plain", "  public.zip-archive -> /Library/QuickLook/Archive.qlgenerator (1.0)",
                 QLGenerator{"public.zip-archive", "/Library/QuickLook/Archive.qlgenerator", "1.0", false}},
        LineCase{"loaded", "  public.plain-text -> /Library/QuickLook/Plain.qlgenerator (32 - loaded)",
                 QLGenerator{"public.plain-text", "/Library/QuickLook/Plain.qlgenerator", "32", true}},
        LineCase{"path with blanks and parentheses",
                 "  net.daringfireball.markdown -> /Users/me/Library/QuickLook/Markdown (Old) Preview.qlgenerator (1.4)",
                 QLGenerator{"net.daringfireball.markdown", "/Users/me/Library/QuickLook/Markdown (Old) Preview.qlgenerator",
                             "1.4", false}},
        LineCase{"path ending in parentheses before the version", "  a.b -> /L/Gen (copy) (2.0 - loaded)",
                 QLGenerator{"a.b", "/L/Gen (copy)", "2.0", true}},
        LineCase{"nested parentheses in the version", "  a.b -> /L/G.qlgenerator (1.0 (beta))",
                 QLGenerator{"a.b", "/L/G.qlgenerator", "1.0 (beta)", false}},
        LineCase{"no version group", "  a.b -> /L/G.qlgenerator", QLGenerator{"a.b", "/L/G.qlgenerator", std::nullopt, false}},
        LineCase{"empty version", "  a.b -> /L/G.qlgenerator ()", QLGenerator{"a.b", "/L/G.qlgenerator", std::nullopt, false}},
        LineCase{"loaded without a version", "  a.b -> /L/G.qlgenerator (- loaded)",
                 QLGenerator{"a.b", "/L/G.qlgenerator", std::nullopt, true}},
        LineCase{"carriage return", "  a.b -> /L/G.qlgenerator (1)\r", QLGenerator{"a.b", "/L/G.qlgenerator", "1", false}},
        LineCase{"server header",
                 "server: living for 191s (0 requests handled) - instant off: yes - arch: X86_64 - user id: 501",
                 std::nullopt},
        LineCase{"memory header", "memory used: 1 MB (1548288 bytes)", std::nullopt},
        LineCase{"plugins header", "plugins:", std::nullopt},
        LineCase{"empty", "", std::nullopt},
        LineCase{"no type", "   -> /L/G.qlgenerator (1)", std::nullopt},
        LineCase{"type with a blank", "  a b -> /L/G.qlgenerator (1)", std::nullopt},
        LineCase{"relative path", "  a.b -> G.qlgenerator (1)", std::nullopt},
        LineCase{"only a version", "  a.b -> (1)", std::nullopt},
        LineCase{"invalid UTF-8", "  a.b -> /L/G\xff\xfe.qlgenerator (1)", std::nullopt}));

TEST(GeneratorListing, HeaderAndBadLinesSkippedTheRestInOrder) {
    const std::string text =
        "server: living for 191s (0 requests handled) - instant off: yes - arch: X86_64 - user id: 501\n"
        "memory used: 1 MB (1548288 bytes)\n"
        "plugins:\n"
        "  public.plain-text -> /Library/QuickLook/Plain.qlgenerator (2.1 - loaded)\n"
        "  bad.type -> /L/\xc3\x28.qlgenerator (1)\n"
        "garbage\n"
        "  public.zip-archive -> /Library/QuickLook/Archive.qlgenerator (1.0)";
    const auto generators = parseGeneratorListing(text);
    ASSERT_EQ(generators.size(), 2u);
    EXPECT_EQ(generators[0].type, "public.plain-text");
    EXPECT_TRUE(generators[0].loaded);
    EXPECT_EQ(generators[1].path, "/Library/QuickLook/Archive.qlgenerator");
    EXPECT_TRUE(parseGeneratorListing("").empty());
}

TEST(MatchGenerators, TypesInTheTreeMostSpecificFirstToolOrderAmongEquals) {
    const std::vector<QLGenerator> listed = {{"public.text", "/a", "1", false},
                                             {"public.image", "/b", "1", false},
                                             {"net.daringfireball.markdown", "/c", "1", false},
                                             {"public.text", "/d", std::nullopt, true},
                                             {"Public.Text", "/e", "1", false}};
    const auto matches = matchGenerators(listed, {"net.daringfireball.markdown", "public.plain-text", "public.text"});
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].generator.path, "/c");
    EXPECT_EQ(matches[0].matchDepth, 0u);
    EXPECT_EQ(matches[1].generator.path, "/a");
    EXPECT_EQ(matches[2].generator.path, "/d");
    EXPECT_EQ(matches[2].matchDepth, 2u);
    EXPECT_TRUE(matchGenerators(listed, {}).empty());
}

TEST(MatchGenerators, DepthsAreLevelsAndOrderIsLevelThenTree) {
    // A CSV file: delimited-values text and plain text are both its direct parents.
    const std::vector<std::string> tree = {"public.comma-separated-values-text", "public.delimited-values-text",
                                           "public.plain-text", "public.text"};
    const std::vector<QLGenerator> listed = {{"public.text", "/t", "1", false},
                                             {"public.plain-text", "/p", "1", false},
                                             {"public.delimited-values-text", "/d", "1", false},
                                             {"public.plain-text", "/p2", "1", false}};
    const auto matches = matchGenerators(listed, tree, {0, 1, 1, 2});
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const QLGeneratorMatch& m : matches) got.emplace_back(m.generator.path, m.matchDepth);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::size_t>>{{"/d", 1}, {"/p", 1}, {"/p2", 1}, {"/t", 2}}));
}

}  // namespace
}  // namespace tessamir
