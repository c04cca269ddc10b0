#include "engine/ClaimExplanation.h"
#include "engine/text/ExplainText.h"

#include <gtest/gtest.h>

#include <map>

namespace tessamir {
namespace {

using State = QLRegistrationState;
using Types = std::vector<std::string>;
using Levels = std::vector<std::size_t>;

// A Markdown file: its own type, then its supertypes nearest first.
const Types kMarkdownTree = {"net.daringfireball.markdown", "public.plain-text", "public.text", "public.data",
                             "public.content", "public.item"};
// A CSV file as macOS declares it: it conforms to delimited-values text and to plain text at once.
const Types kCsvTree = {"public.comma-separated-values-text", "public.delimited-values-text", "public.plain-text",
                        "public.text", "public.data", "public.content", "public.item"};
const Levels kCsvLevels = {0, 1, 1, 2, 3, 3, 4};

// Types with their declared parents only.
class ParentTypes final : public FileTypes {
public:
    explicit ParentTypes(std::map<std::string, Types> parents) : parents_(std::move(parents)) {}
    std::optional<std::string> contentType(const std::string&) const override { return std::nullopt; }
    std::vector<std::string> supertypes(const std::string&) const override { return {}; }
    std::vector<std::string> parents(const std::string& type) const override {
        const auto it = parents_.find(type);
        return it == parents_.end() ? Types{} : it->second;
    }

private:
    std::map<std::string, Types> parents_;
};

QLClaimant claimant(std::string id, Types declared, State state = State::enabled) {
    return {{std::move(id), state, "1.0", "/Applications/A.app/Contents/PlugIns/A.appex"}, {}, std::move(declared)};
}

struct DepthCase {
    const char* name;
    Types tree;
    Types declared;
    std::optional<ClaimMatch> expected;
    Levels levels = {};  // none: the positions count
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class ClaimDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ClaimDepth, MostSpecificDeclaredTypeAndItsLevel) {
    EXPECT_EQ(matchClaim(GetParam().tree, GetParam().declared, GetParam().levels), GetParam().expected);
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
        DepthCase{"empty tree", {}, {"public.data"}, std::nullopt},
        // With the levels of the tree: steps along the shortest chain, not places in the list.
        DepthCase{"a direct parent listed third", kCsvTree, {"public.plain-text"}, ClaimMatch{"public.plain-text", 1, true},
                  kCsvLevels},
        DepthCase{"two parents of one level: tree order", kCsvTree, {"public.plain-text", "public.delimited-values-text"},
                  ClaimMatch{"public.delimited-values-text", 1, false}, kCsvLevels},
        DepthCase{"far up by levels", kCsvTree, {"public.item", "public.content"}, ClaimMatch{"public.content", 3, true},
                  kCsvLevels},
        DepthCase{"a lower level later in the tree wins", {"t", "far", "near"}, {"far", "near"}, ClaimMatch{"near", 1, false},
                  {0, 2, 1}},
        DepthCase{"levels shorter than the tree: positions beyond", {"t", "a", "b"}, {"b"}, ClaimMatch{"b", 2, false},
                  {0}}));

TEST(TypeTreeLevels, ShortestChainsOfTheDeclaredParents) {
    const ParentTypes csv({{"public.comma-separated-values-text", {"public.delimited-values-text", "public.plain-text"}},
                           {"public.delimited-values-text", {"public.text"}},
                           {"public.plain-text", {"public.text"}},
                           {"public.text", {"public.data", "public.content"}},
                           {"public.data", {"public.item"}}});
    EXPECT_EQ(typeTreeLevels(kCsvTree, csv), kCsvLevels);
    // A chain that runs back to the file's own type does not lower it.
    const ParentTypes cycle({{"t", {"a"}}, {"a", {"b"}}, {"b", {"t", "c"}}});
    EXPECT_EQ(typeTreeLevels({"t", "a", "b", "c"}, cycle), (Levels{0, 1, 2, 3}));
    // Entries no declared parent reaches (a host that cannot tell) count as far as their position.
    EXPECT_EQ(typeTreeLevels({"t", "x", "a", "y"}, ParentTypes({{"t", Types{"a"}}})), (Levels{0, 1, 1, 3}));
    EXPECT_EQ(typeTreeLevels(kMarkdownTree, ParentTypes(std::map<std::string, Types>{})), (Levels{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(typeTreeLevels({}, csv), Levels{});
}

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
    QLClaimant claimant;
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

QLDiagnosisReport reportWith(std::vector<QLClaimant> claimants, std::optional<ActiveHandlerProbeResult> probe) {
    QLDiagnosisReport report;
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

TEST(ExplainReport, OrderedByLevelThenTreeOrder) {
    QLDiagnosisReport report = reportWith({claimant("text.one", {"public.text"}), claimant("plain.one", {"public.plain-text"}),
                                         claimant("delimited.one", {"public.delimited-values-text"}),
                                         claimant("plain.two", {"public.plain-text"}, State::ignored),
                                         claimant("own.one", {"public.comma-separated-values-text"})},
                                        ActiveHandlerProbeResult{{"plain.one"}, {}, true});
    report.fileURL = "/Users/me/data.csv";
    report.typeTree = kCsvTree;
    report.typeLevels = kCsvLevels;
    report.generators = matchGenerators({{"public.text", "/t", std::nullopt, false},
                                         {"public.plain-text", "/p", std::nullopt, false},
                                         {"public.delimited-values-text", "/d", std::nullopt, false}},
                                        kCsvTree, kCsvLevels);
    const ReportExplanation e = explainReport(report);
    std::vector<std::string> order;
    for (const ClaimantExplanation& c : e.claimants) order.push_back(c.claimant.id());
    EXPECT_EQ(order, (Types{"own.one", "delimited.one", "plain.one", "plain.two", "text.one"}));
    EXPECT_EQ(e.claimants[2].paragraph,
              "plain.one claims public.plain-text, one level above this file's own type "
              "(public.comma-separated-values-text): a broad claim that covers every plain-text file.");
    EXPECT_EQ(e.claimants[4].match, (ClaimMatch{"public.text", 2, true}));
    EXPECT_EQ(e.generatorsParagraph,
              "Three older Quick Look generators also claim this file: /d claims public.delimited-values-text, one "
              "level above this file's own type (public.comma-separated-values-text); /p claims public.plain-text, "
              "one level above this file's own type (public.comma-separated-values-text); /t claims public.text, two "
              "levels above this file's own type (public.comma-separated-values-text). Generators are not used from "
              "macOS 15 on.");
    EXPECT_EQ(e.note, "The serving extension is not the most specific claimant: own.one claims "
                      "public.comma-separated-values-text, closer to this file's own type than plain.one's "
                      "public.plain-text.");
}

TEST(ExplainReport, OtherDeclarationsOfTheExtension) {
    const struct {
        std::vector<OtherDeclaration> others;
        std::string file;
        std::optional<std::string> sentence;
    } cases[] = {
        {{{"com.example.toml", "Example.app"}}, "/Users/me/config.toml",
         "com.example.toml from Example.app also declares .toml; macOS picks one of them, and claims of the other do "
         "not match."},
        {{{"com.a.toml", "A.app"}, {"com.b.toml", "B Tools.app"}}, "/Users/me/Config.TOML",
         "com.a.toml from A.app, com.b.toml from B Tools.app also declare .TOML; macOS picks one of them, and claims "
         "of the others do not match."},
        {{{"public.other", ""}}, "/x/draft.pkg/", "public.other from the system also declares .pkg; macOS picks one "
                                                  "of them, and claims of the other do not match."},
        {{{"com.a.x", "A.app"}}, "/x/.hidden", "com.a.x from A.app also declares this file's extension; macOS picks "
                                               "one of them, and claims of the other do not match."},
        {{}, "/Users/me/config.toml", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(otherDeclarationsSentence(c.others, c.file), c.sentence) << c.file;

    QLDiagnosisReport report = reportWith({claimant("own.one", {"net.daringfireball.markdown"})}, std::nullopt);
    report.otherDeclarations = {{"com.example.markdown", "Example.app"}};
    const ReportExplanation e = explainReport(report);
    EXPECT_EQ(e.otherDeclarations, report.otherDeclarations);
    const std::vector<std::string> paragraphs = explanationParagraphs(e);
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(paragraphs[1], "com.example.markdown from Example.app also declares .md; macOS picks one of them, and "
                             "claims of the other do not match.");
    EXPECT_FALSE(explainReport(reportWith({}, std::nullopt)).otherDeclarationsSentence);
}

TEST(ExplainReport, ServingLines) {
    const std::vector<QLClaimant> one = {claimant("own.one", {"net.daringfireball.markdown"})};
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
    QLDiagnosisReport report = reportWith({}, std::nullopt);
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
