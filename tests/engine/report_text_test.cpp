#include "engine/text/ReportText.h"

#include "engine/text/Verdict.h"

#include <gtest/gtest.h>

#include "engine/text/StateMarks.h"

#include <sstream>

namespace tessamir {
namespace {

using State = QLRegistrationState;
using Lines = std::vector<std::string>;

const std::string kUnderline = "====================================";
const std::string kNova =
    "Nova's Quick Look plugin provides syntax-highlighted previews for every source code and config file "
    "type Nova supports; ignoring it disables those previews too, not just this one.";
const std::string kHighland =
    "Highland's Quick Look plugin also previews Fountain screenplay files (and Textbundle); ignoring it "
    "disables previews for those file types too, not just this one.";

QLClaimant claimant(std::string id, State state, std::optional<std::string> version,
                    std::optional<std::string> path, std::vector<std::string> declared) {
    std::vector<std::string> matched;
    if (!declared.empty()) matched.push_back(declared.back());
    return {{std::move(id), state, std::move(version), std::move(path)}, matched, std::move(declared)};
}

TEST(ReportUnderline, IsThirtySixEqualsSigns) {
    EXPECT_EQ(kUnderline, std::string(36, '='));
}

struct ClaimantCase {
    const char* name;
    QLClaimant claimant;
    Lines expected;
};
void PrintTo(const ClaimantCase& c, std::ostream* os) { *os << c.name; }

class ClaimantLines : public ::testing::TestWithParam<ClaimantCase> {};

TEST_P(ClaimantLines, RenderAsExpected) {
    EXPECT_EQ(claimantReportLines(GetParam().claimant), GetParam().expected);
}

const ClaimantCase kClaimantCases[] = {
    {"EnabledInApplications",
     claimant("com.example.viewer", State::enabled, "2.1", "/Applications/Viewer.app/Contents/PlugIns/P.appex",
              {"public.image", "public.plain-text"}),
     {"  [+] com.example.viewer (2.1)", "      path: /Applications/Viewer.app/Contents/PlugIns/P.appex",
      "      other types: public.image, public.plain-text"}},
    {"IgnoredSymbol", claimant("com.example.viewer", State::ignored, "2.1", std::nullopt, {"public.text"}),
     {"  [-] com.example.viewer (2.1)", "      other types: public.text"}},
    {"UnmarkedSymbol", claimant("com.example.viewer", State::unmarked, "2.1", std::nullopt, {"public.text"}),
     {"  [?] com.example.viewer (2.1)", "      other types: public.text"}},
    {"SupersededSymbol", claimant("com.example.viewer", State::superseded, "2.0", std::nullopt, {"public.text"}),
     {"  [=] com.example.viewer (2.0)", "      other types: public.text"}},
    {"EmptyVersionShowsEmptyParentheses",
     claimant("com.example.viewer", State::enabled, "", std::nullopt, {"public.text"}),
     {"  [+] com.example.viewer ()", "      other types: public.text"}},
    {"NoVersionNoParentheses", claimant("com.example.viewer", State::enabled, std::nullopt, std::nullopt, {"public.text"}),
     {"  [+] com.example.viewer", "      other types: public.text"}},
    {"DerivedDataPathIsStale",
     claimant("com.example.viewer", State::unmarked, "1", "/Applications/Sub/DerivedData/V.app/P.appex",
              {"public.text"}),
     {"  [?] com.example.viewer (1)", "      path: /Applications/Sub/DerivedData/V.app/P.appex [stale]",
      "      other types: public.text"}},
    {"HomePathIsStale",
     claimant("com.example.viewer", State::enabled, "1", "/Users/me/Applications/V.app/P.appex", {"public.text"}),
     {"  [+] com.example.viewer (1)", "      path: /Users/me/Applications/V.app/P.appex [stale]",
      "      other types: public.text"}},
    {"NoDeclaredTypesNoTypesLine", claimant("com.example.viewer", State::enabled, "1", std::nullopt, {}),
     {"  [+] com.example.viewer (1)"}},
    {"NovaCarriesItsNote",
     claimant("com.panic.Nova.QuickLookPreviewExtension", State::ignored, "11.2",
              "/Applications/Nova.app/Contents/PlugIns/Nova.appex", {"public.source-code", "public.json"}),
     {"  [-] com.panic.Nova.QuickLookPreviewExtension (11.2)",
      "      path: /Applications/Nova.app/Contents/PlugIns/Nova.appex",
      "      other types: public.source-code, public.json", "      note: " + kNova}},
    {"HighlandNoteWithoutPathOrTypes",
     claimant("com.quoteunquoteapps.highland2.qlplugin", State::enabled, std::nullopt, std::nullopt, {}),
     {"  [+] com.quoteunquoteapps.highland2.qlplugin", "      note: " + kHighland}},
    {"NoteLookupIsCaseSensitive",
     claimant("com.panic.nova.quicklookpreviewextension", State::enabled, "1", std::nullopt, {"public.json"}),
     {"  [+] com.panic.nova.quicklookpreviewextension (1)", "      other types: public.json"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClaimantLines, ::testing::ValuesIn(kClaimantCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A superseded copy's badge is spoken "Superseded" and its note names the copy in use.
TEST(StateMarks, SupersededCopiesNameTheCopyInUse) {
    const auto record = [](State state, std::optional<std::string> path) {
        return QLExtensionRecord{"com.example.viewer", state, "1", std::move(path)};
    };
    const QLExtensionRecord old = record(State::superseded, "/Users/me/Downloads/V.app/Contents/PlugIns/P.appex");
    const QLExtensionRecord current = record(State::enabled, "/Applications/V.app/Contents/PlugIns/P.appex");
    EXPECT_EQ(stateSymbol(State::superseded), "=");
    EXPECT_EQ(stateSpokenWord(State::superseded), "Superseded");
    EXPECT_EQ(stateSpokenWord(State::ignored), "ignored");
    const struct {
        const char* name;
        std::vector<QLExtensionRecord> records;
        QLExtensionRecord record;
        std::optional<std::string> note;
    } cases[] = {
        {"CopyInUseListedLater", {old, current}, old,
         "Superseded by the copy in use at /Applications/V.app/Contents/PlugIns/P.appex."},
        {"CopyInUseListedFirst", {current, old}, old,
         "Superseded by the copy in use at /Applications/V.app/Contents/PlugIns/P.appex."},
        {"CopyInUseWithoutPath", {old, record(State::unmarked, std::nullopt)}, old,
         "Superseded by the copy of com.example.viewer in use."},
        {"NoCopyInUse", {old}, old, "Superseded: no copy of com.example.viewer is listed as in use."},
        {"NotSuperseded", {old, current}, current, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(supersededNote(c.records, c.record), c.note) << c.name;
}

TEST(ClaimantLines, OtherTypesListEverythingDeclaredNotOnlyMatched) {
    const QLClaimant c{{"com.example.v", State::enabled, "1", std::nullopt},
                       {"public.plain-text"},
                       {"public.image", "public.plain-text", "public.image"}};
    EXPECT_EQ(claimantReportLines(c),
              (Lines{"  [+] com.example.v (1)", "      other types: public.image, public.plain-text, public.image"}));
}

struct ProbeCase {
    const char* name;
    std::optional<ActiveHandlerProbeResult> probe;
    std::string expected;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeLines : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeLines, OneLineByFirstRuleThatApplies) {
    EXPECT_EQ(probeReportLines(GetParam().probe), Lines{GetParam().expected});
}

const ProbeCase kProbeCases[] = {
    {"NotProbed", std::nullopt, "  Not probed (no file selected)."},
    {"InvocationFailed", ActiveHandlerProbeResult{{}, {}, false}, "  Probe invocation failed."},
    {"InvocationFailedWinsOverIdentifiers", ActiveHandlerProbeResult{{"com.example.a"}, {"/x.appex"}, false},
     "  Probe invocation failed."},
    {"ServingInProbeOrder", ActiveHandlerProbeResult{{"com.example.b", "com.example.a", "com.example.b"}, {}, true},
     "  Serving preview: com.example.b, com.example.a, com.example.b"},
    {"NothingSeen", ActiveHandlerProbeResult{{}, {}, true},
     "  No extension process seen (system fallback or probe missed)."},
    {"RawPathsAloneAreNotServing", ActiveHandlerProbeResult{{}, {"/Applications/Other.app/X.appex/X"}, true},
     "  No extension process seen (system fallback or probe missed)."},
    {"AFailedToolIsNamed", ActiveHandlerProbeResult{{}, {}, true, "ps did not answer within 30 seconds"},
     "  Serving preview: not known (ps did not answer within 30 seconds)."},
    {"AFailedToolWinsOverIdentifiers", ActiveHandlerProbeResult{{"com.example.a"}, {"/x.appex"}, true, "qlmanage -p failed with status 70"},
     "  Serving preview: not known (qlmanage -p failed with status 70)."},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProbeLines, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A report without a file: only the raw-output fields vary.
QLDiagnosisReport listingReport(std::string raw, std::optional<std::string> fetchError = std::nullopt) {
    QLDiagnosisReport r;
    r.verdict = "V.";
    r.rawPluginkit = std::move(raw);
    r.fetchError = std::move(fetchError);
    return r;
}

const std::string kFixedHead =
    "Tessamir Diagnostic Report\n" + kUnderline +
    "\n\nVerdict:\nV.\n\nClaimants: none\n\nActive handler probe:\n  Not probed (no file selected).\n\n"
    "Raw pluginkit output:\n";

struct RawCase {
    const char* name;
    std::string raw;
    std::optional<std::string> fetchError;
    std::string shown;  // what follows "Raw pluginkit output:\n"
};
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class RawOutput : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawOutput, EndsTheReport) {
    const RawCase& c = GetParam();
    const QLDiagnosisReport report = listingReport(c.raw, c.fetchError);
    EXPECT_EQ(renderReportText(report), kFixedHead + c.shown);
    std::ostringstream written;
    writeReportText(written, report);
    EXPECT_EQ(written.str(), kFixedHead + c.shown);
}

const RawCase kRawCases[] = {
    {"FetchFailed", "", "pluginkit: connection invalid", "(fetch failed: pluginkit: connection invalid)"},
    {"FetchFailedWinsOverText", "+ com.example.a(1)\n", "boom", "(fetch failed: boom)"},
    {"FetchFailedEmptyDescription", "", "", "(fetch failed: )"},
    {"Empty", "", std::nullopt, "(empty)"},
    {"PlainListingKept", "+ com.example.a(1)\t/A.appex", std::nullopt, "+ com.example.a(1)\t/A.appex"},
    {"TrailingLineFeedRemoved", "+ a.b(1)\n- c.d(2)\n", std::nullopt, "+ a.b(1)\n- c.d(2)"},
    {"InnerBlankLinesKept", "\n\n+ a.b(1)\n\n- c.d(2)\n\n\n", std::nullopt, "+ a.b(1)\n\n- c.d(2)"},
    {"OnlyLineFeedsLeaveEmptyLastLine", "\n\n\n", std::nullopt, ""},
    {"OneLineFeed", "\n", std::nullopt, ""},
    {"CarriageReturnsAndCrLf", "\r\n+ a.b(1)\r\n", std::nullopt, "+ a.b(1)"},
    {"VerticalTabAndFormFeed", "\v\f+ a.b(1)\f\v", std::nullopt, "+ a.b(1)"},
    {"NextLine", "\u0085+ a.b(1)\u0085", std::nullopt, "+ a.b(1)"},
    {"LineAndParagraphSeparators", "\u2028\u2029+ a.b(1)\n\u2029\u2028", std::nullopt, "+ a.b(1)"},
    {"MixedNewlinesOnly", "\u2028\r\n\u0085\u2029\v", std::nullopt, ""},
    {"BlanksAndTabsAtEndsKept", " \t+ a.b(1)\t \n", std::nullopt, " \t+ a.b(1)\t "},
    {"BlankBeforeTrailingNewlineStops", "+ a.b(1)\n \n", std::nullopt, "+ a.b(1)\n "},
    {"OtherSeparatorsKept", "\u00a0+ a.b(1)\u3000", std::nullopt, "\u00a0+ a.b(1)\u3000"},
    {"NearbyCharactersNotMistaken", "\u2027x\u202a", std::nullopt, "\u2027x\u202a"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RawOutput, ::testing::ValuesIn(kRawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReportText, EndsWithLineFeedOnlyWhenListingIsAllNewlines) {
    for (const char* raw : {"\n\n", "\r\n", "\u2028"}) {
        EXPECT_TRUE(renderReportText(listingReport(raw)).ends_with("Raw pluginkit output:\n")) << raw;
    }
    for (const char* raw : {"", "x.y\n", "x\u2028", "\n\u2029 "}) {
        const std::string text = renderReportText(listingReport(raw));
        EXPECT_FALSE(text.ends_with("\n")) << raw;
        EXPECT_FALSE(text.starts_with("\n"));
    }
}

TEST(ReportText, HeaderLinesByCondition) {
    QLDiagnosisReport r = listingReport("x");
    r.verdict = "";
    EXPECT_TRUE(renderReportText(r).starts_with("Tessamir Diagnostic Report\n" + kUnderline +
                                                "\n\nVerdict:\n(no verdict)\n\nClaimants: none\n"));

    r.fileURL = "/Users/me/Read Me.md";
    EXPECT_TRUE(renderReportText(r).starts_with("Tessamir Diagnostic Report\n" + kUnderline +
                                                "\nFile: /Users/me/Read Me.md\n\nVerdict:\n"));

    r.typeTree = {"public.folder"};
    EXPECT_TRUE(renderReportText(r).starts_with("Tessamir Diagnostic Report\n" + kUnderline +
                                                "\nFile: /Users/me/Read Me.md\nType tree: public.folder\n\nVerdict:\n"));

    r.fileURL.reset();  // a tree without a file still shows
    r.typeTree = {"a.b", "c.d", "e.f"};
    EXPECT_TRUE(renderReportText(r).starts_with("Tessamir Diagnostic Report\n" + kUnderline +
                                                "\nType tree: a.b -> c.d -> e.f\n\nVerdict:\n"));
}

// The whole pure pipeline for one file: listing, claimants, verdict, rendering.
TEST(ReportTextGolden, FileWithConflictStaleBuildAndNote) {
    const std::string listing =
        "-    com.panic.Nova.QuickLookPreviewExtension(11.2)\t1B6F6C0A-0000-4000-8000-000000000001\t"
        "2026-02-01 09:00:00 +0000\t/Applications/Nova.app/Contents/PlugIns/NovaQuickLookPreview.appex\n"
        "+    com.example.marked.preview(2.3)\t1B6F6C0A-0000-4000-8000-000000000002\t"
        "2026-02-02 09:00:00 +0000\t/Applications/Marked.app/Contents/PlugIns/Preview.appex\n"
        "     com.example.mdview.dev()\t1B6F6C0A-0000-4000-8000-000000000003\t2026-02-03 09:00:00 +0000\t"
        "/Users/me/Library/Developer/Xcode/DerivedData/MDView/Build/Products/Debug/MDView.app/Contents/"
        "PlugIns/Preview.appex\n"
        "+    com.example.images(1.0)\t1B6F6C0A-0000-4000-8000-000000000004\t2026-02-04 09:00:00 +0000\t"
        "/Applications/Images.app/Contents/PlugIns/Images.appex\n";
    SupportedTypesTable table;
    table["/Applications/Nova.app/Contents/PlugIns/NovaQuickLookPreview.appex"] = {"public.source-code", "public.plain-text",
                                                         "net.daringfireball.markdown", "public.json"};
    table["/Applications/Marked.app/Contents/PlugIns/Preview.appex"] = {"net.daringfireball.markdown", "public.text"};
    table["/Users/me/Library/Developer/Xcode/DerivedData/MDView/Build/Products/Debug/MDView.app/Contents/"
          "PlugIns/Preview.appex"] = {"public.plain-text"};
    table["/Applications/Images.app/Contents/PlugIns/Images.appex"] = {"public.image"};

    QLDiagnosisReport r;
    r.fileURL = "/Users/me/Notes/todo.md";
    r.rawPluginkit = listing;
    r.records = parsePluginkitOutput(listing);
    r.typeTree = {"net.daringfireball.markdown", "public.plain-text", "public.text", "public.data",
                  "public.item", "public.content"};
    r.claimants = findClaimants(r.records, r.typeTree, table);
    r.activeHandler = ActiveHandlerProbeResult{
        {"com.example.mdview.dev"},
        {"/Users/me/Library/Developer/Xcode/DerivedData/MDView/Build/Products/Debug/MDView.app/Contents/"
         "PlugIns/Preview.appex/Contents/MacOS/Preview"},
        true};
    r.verdict = composeVerdict(r.claimants, r.activeHandler->bundleIDs);

    const std::string expected =
        "Tessamir Diagnostic Report\n"
        "====================================\n"
        "File: /Users/me/Notes/todo.md\n"
        "Type tree: net.daringfireball.markdown -> public.plain-text -> public.text -> public.data -> "
        "public.item -> public.content\n"
        "\n"
        "Verdict:\n"
        "com.example.mdview.dev is currently serving the open preview. Multiple extensions can preview this "
        "file (com.example.marked.preview, com.example.mdview.dev); this is a conflict. Use Prefer to pick "
        "one and ignore the rest. com.example.mdview.dev appear to be registered from a stale "
        "(non-/Applications) location; reinstalling to /Applications may fix registration issues.\n"
        "\n"
        "Claimants:\n"
        "  [+] com.example.marked.preview (2.3)\n"
        "      path: /Applications/Marked.app/Contents/PlugIns/Preview.appex\n"
        "      other types: net.daringfireball.markdown, public.text\n"
        "  [?] com.example.mdview.dev ()\n"
        "      path: /Users/me/Library/Developer/Xcode/DerivedData/MDView/Build/Products/Debug/MDView.app/"
        "Contents/PlugIns/Preview.appex [stale]\n"
        "      other types: public.plain-text\n"
        "  [-] com.panic.Nova.QuickLookPreviewExtension (11.2)\n"
        "      path: /Applications/Nova.app/Contents/PlugIns/NovaQuickLookPreview.appex\n"
        "      other types: public.source-code, public.plain-text, net.daringfireball.markdown, public.json\n"
        "      note: Nova's Quick Look plugin provides syntax-highlighted previews for every source code and "
        "config file type Nova supports; ignoring it disables those previews too, not just this one.\n"
        "\n"
        "Active handler probe:\n"
        "  Serving preview: com.example.mdview.dev\n"
        "\n"
        "Raw pluginkit output:\n" +
        listing.substr(0, listing.size() - 1);
    EXPECT_EQ(renderReportText(r), expected);
    std::ostringstream written;
    writeReportText(written, r);
    EXPECT_EQ(written.str(), expected);
}

TEST(ReportTextGolden, NoFileInventoryOnly) {
    QLDiagnosisReport r;
    r.rawPluginkit =
        "\n+    com.quoteunquoteapps.highland2.qlplugin(2.9)\tU1\t2026-01-01 00:00:00 +0000\t"
        "/Applications/Highland 2.app/Contents/PlugIns/Highland.appex\n"
        "-    com.example.old(0.9)\tU2\t2026-01-01 00:00:00 +0000\t/System/Library/Old.appex\n\n";
    r.records = parsePluginkitOutput(r.rawPluginkit);
    r.verdict = composeVerdict({}, {});

    EXPECT_EQ(renderReportText(r),
              "Tessamir Diagnostic Report\n"
              "====================================\n"
              "\n"
              "Verdict:\n"
              "No registered Quick Look extension claims this file's type; macOS is likely using its built-in "
              "system fallback preview.\n"
              "\n"
              "Claimants: none\n"
              "\n"
              "Active handler probe:\n"
              "  Not probed (no file selected).\n"
              "\n"
              "Raw pluginkit output:\n"
              "+    com.quoteunquoteapps.highland2.qlplugin(2.9)\tU1\t2026-01-01 00:00:00 +0000\t"
              "/Applications/Highland 2.app/Contents/PlugIns/Highland.appex\n"
              "-    com.example.old(0.9)\tU2\t2026-01-01 00:00:00 +0000\t/System/Library/Old.appex");
}

TEST(ReportTextGolden, FileWithFailedListingAndFailedProbe) {
    QLDiagnosisReport r;
    r.fileURL = "/Users/me/Scripts/pilot.fountain";
    r.typeTree = {"com.quoteunquoteapps.fountain", "public.plain-text", "public.text"};
    r.fetchError = "pluginkit: Connection invalid";
    r.activeHandler = ActiveHandlerProbeResult{{}, {}, false};
    r.verdict = composeVerdict(r.claimants, r.activeHandler->bundleIDs);

    EXPECT_EQ(renderReportText(r),
              "Tessamir Diagnostic Report\n"
              "====================================\n"
              "File: /Users/me/Scripts/pilot.fountain\n"
              "Type tree: com.quoteunquoteapps.fountain -> public.plain-text -> public.text\n"
              "\n"
              "Verdict:\n"
              "No registered Quick Look extension claims this file's type; macOS is likely using its built-in "
              "system fallback preview.\n"
              "\n"
              "Claimants: none\n"
              "\n"
              "Active handler probe:\n"
              "  Probe invocation failed.\n"
              "\n"
              "Raw pluginkit output:\n"
              "(fetch failed: pluginkit: Connection invalid)");
}

}  // namespace
}  // namespace tessamir
