#include "engine/ClaimExplanation.h"
#include "engine/text/ExplainText.h"

#include <gtest/gtest.h>

namespace tessamir {
namespace {

using State = RegistrationState;
using Types = std::vector<std::string>;

// A Markdown file: its own type, then its supertypes nearest first.
const Types kMarkdownTree = {"net.daringfireball.markdown", "public.plain-text", "public.text", "public.data",
                             "public.content", "public.item"};

Claimant claimant(std::string id, Types declared, State state = State::enabled) {
    return {{std::move(id), state, "1.0", "/Applications/A.app/Contents/PlugIns/A.appex"}, {}, std::move(declared)};
}

struct DepthCase {
    const char* name;
    Types tree;
    Types declared;
    std::optional<ClaimMatch> expected;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class ClaimDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ClaimDepth, MostSpecificDeclaredTypeAndItsIndex) {
    EXPECT_EQ(matchClaim(GetParam().tree, GetParam().declared), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimDepth,
    ::testing::Values(
        DepthCase{"own type", kMarkdownTree, {"net.daringfireball.markdown"}, ClaimMatch{"net.daringfireball.markdown", 0, false}},
        DepthCase{"direct supertype, broad", kMarkdownTree, {"public.plain-text"}, ClaimMatch{"public.plain-text", 1, true}},
        DepthCase{"several declared types match: the nearest wins", kMarkdownTree,
                  {"public.data", "public.image", "public.text", "public.item"}, ClaimMatch{"public.text", 2, true}},
        DepthCase{"own type beside a broad one", kMarkdownTree, {"public.plain-text", "net.daringfireball.markdown"},
                  ClaimMatch{"net.daringfireball.markdown", 0, false}},
        DepthCase{"far up the tree", kMarkdownTree, {"public.item"}, ClaimMatch{"public.item", 5, true}},
        DepthCase{"a narrow supertype", {"public.python-script", "public.script", "public.source-code"},
                  {"public.script"}, ClaimMatch{"public.script", 1, false}},
        DepthCase{"a broad own type", {"public.plain-text", "public.text"}, {"public.plain-text"},
                  ClaimMatch{"public.plain-text", 0, true}},
        DepthCase{"letter case differs", kMarkdownTree, {"Public.Plain-Text"}, std::nullopt},
        DepthCase{"nothing in the tree", kMarkdownTree, {"public.image"}, std::nullopt},
        DepthCase{"empty tree", {}, {"public.data"}, std::nullopt}));

TEST(BroadTypes, TheUmbrellaTypesAndNoOthers) {
    for (const char* broad : {"public.item", "public.content", "public.data", "public.text", "public.plain-text",
                              "public.source-code", "public.composite-content"})
        EXPECT_TRUE(isBroadType(broad)) << broad;
    for (const char* narrow : {"public.image", "public.script", "net.daringfireball.markdown", "public.folder", ""})
        EXPECT_FALSE(isBroadType(narrow)) << narrow;
}

TEST(NumberInWords, WordsUpToNinetyNine) {
    EXPECT_EQ(numberInWords(0), "zero");
    EXPECT_EQ(numberInWords(2), "two");
    EXPECT_EQ(numberInWords(13), "thirteen");
    EXPECT_EQ(numberInWords(20), "twenty");
    EXPECT_EQ(numberInWords(42), "forty-two");
    EXPECT_EQ(numberInWords(100), "100");
}

struct ParagraphCase {
    const char* name;
    Claimant claimant;
    std::string expected;
};
void PrintTo(const ParagraphCase& c, std::ostream* os) { *os << c.name; }

class ClaimParagraph : public ::testing::TestWithParam<ParagraphCase> {};

TEST_P(ClaimParagraph, SaysTheTypeHowFarUpAndWhetherItIsBroad) {
    const std::optional<ClaimMatch> match = claimMatch(GetParam().claimant, kMarkdownTree);
    // A claimant that claims nothing in the tree has no paragraph.
    EXPECT_EQ(match ? claimParagraph(GetParam().claimant, *match, kMarkdownTree) : std::string(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimParagraph,
    ::testing::Values(
        ParagraphCase{"own type", claimant("app.inkwell.Q", {"net.daringfireball.markdown"}),
                      "app.inkwell.Q claims net.daringfireball.markdown, this file's own type."},
        ParagraphCase{"one level up, broad", claimant("com.tarnwell.Peek.Preview", {"public.plain-text"}),
                      "com.tarnwell.Peek.Preview claims public.plain-text, one level above this file's own type "
                      "(net.daringfireball.markdown): a broad claim that covers every plain-text file."},
        ParagraphCase{"two levels up", claimant("com.panic.Nova.QuickLookPreviewExtension", {"public.text"}),
                      "com.panic.Nova.QuickLookPreviewExtension claims public.text, two levels above this file's own "
                      "type (net.daringfireball.markdown): a broad claim that covers every text file."},
        ParagraphCase{"ignored", claimant("x.y", {"public.data"}, State::ignored),
                      "x.y claims public.data, three levels above this file's own type (net.daringfireball.markdown): "
                      "a broad claim that covers every file of bytes. It is ignored, so Quick Look passes it over."},
        ParagraphCase{"no claim in the tree", claimant("x.y", {"public.image"}), ""}));

DiagnosisReport reportWith(std::vector<Claimant> claimants, std::optional<ActiveHandlerProbeResult> probe) {
    DiagnosisReport report;
    report.fileURL = "/Users/me/notes.md";
    report.typeTree = kMarkdownTree;
    report.claimants = std::move(claimants);
    report.activeHandler = std::move(probe);
    return report;
}

TEST(ExplainReport, MostSpecificFirstThenWhatServedAndTheNote) {
    const auto report = reportWith({claimant("broad.one", {"public.plain-text"}), claimant("own.one", {"net.daringfireball.markdown"}),
                                    claimant("own.two", {"public.text", "net.daringfireball.markdown"})},
                                   ActiveHandlerProbeResult{{"broad.one"}, {}, true});
    const ReportExplanation e = explainReport(report);
    ASSERT_EQ(e.claimants.size(), 3u);
    EXPECT_EQ(e.claimants[0].claimant.id(), "own.one");
    EXPECT_EQ(e.claimants[1].claimant.id(), "own.two");
    EXPECT_EQ(e.claimants[2].claimant.id(), "broad.one");
    EXPECT_EQ(e.claimants[2].match, (ClaimMatch{"public.plain-text", 1, true}));
    EXPECT_TRUE(e.probed);
    EXPECT_EQ(e.servingParagraph, "With the preview open, broad.one was seen serving it.");
    EXPECT_EQ(e.note, "The serving extension is not the most specific claimant: own.one claims "
                      "net.daringfireball.markdown, closer to this file's own type than broad.one's public.plain-text.");
    EXPECT_EQ(explanationParagraphs(e).back(), e.servingParagraph + " " + *e.note);
}

TEST(ExplainReport, ServingLines) {
    const std::vector<Claimant> one = {claimant("own.one", {"net.daringfireball.markdown"})};
    struct Case {
        std::optional<ActiveHandlerProbeResult> probe;
        std::string serving;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Tessamir did not open a preview of this file (--no-probe), so it did not look at which "
                       "extension serves it."},
        {ActiveHandlerProbeResult{{}, {}, false},
         "Tessamir could not open a preview of this file, so it could not see which extension serves it."},
        {ActiveHandlerProbeResult{{}, {}, true}, "With the preview open, no extension process was seen: macOS is "
                                                 "likely drawing its built-in fallback preview, or the probe missed it."},
        {ActiveHandlerProbeResult{{"own.one", "other"}, {}, true}, "With the preview open, own.one, other were seen serving it."},
    };
    for (const Case& c : cases) {
        const ReportExplanation e = explainReport(reportWith(one, c.probe));
        EXPECT_EQ(e.servingParagraph, c.serving);
        EXPECT_EQ(e.probed, c.probe.has_value());
        EXPECT_FALSE(e.note) << "the most specific claimant served, or nobody did";
    }
}

TEST(ExplainReport, NoClaimantsAndGenerators) {
    DiagnosisReport report = reportWith({}, std::nullopt);
    report.generators = {{{"public.plain-text", "/Library/QuickLook/Plain (Old).qlgenerator", "2.1", true}, 1},
                         {{"net.daringfireball.markdown", "/Library/QuickLook/M.qlgenerator", std::nullopt, false}, 0}};
    const ReportExplanation e = explainReport(report);
    EXPECT_EQ(e.noClaimants, "No registered Quick Look extension claims this file's type (net.daringfireball.markdown) "
                             "or any type above it.");
    EXPECT_EQ(e.generatorsParagraph,
              "Two older Quick Look generators also claim this file: /Library/QuickLook/Plain (Old).qlgenerator (2.1) "
              "claims public.plain-text, one level above this file's own type (net.daringfireball.markdown); "
              "/Library/QuickLook/M.qlgenerator claims net.daringfireball.markdown, this file's own type. "
              "Generators are not used from macOS 15 on.");
    report.typeTree.clear();
    EXPECT_EQ(explainReport(report).noClaimants, "Tessamir could not tell this file's type, so no extension claims it.");
}

TEST(BroadClaimCaption, OnlyForBroadClaims) {
    EXPECT_EQ(broadClaimCaption({"public.data", 3, true}), "Broad claim: public.data");
    EXPECT_EQ(broadClaimCaption({"public.script", 1, false}), "");
}

}  // namespace
}  // namespace tessamir
