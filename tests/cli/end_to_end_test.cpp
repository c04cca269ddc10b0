// The tessamir program against a freshly built demo world, as a user runs it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/Utf8.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

namespace fs = std::filesystem;

using testing::Outcome;
const auto run = testing::outcomeOf;

class DemoWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        built = new testing::BuiltWorld(testing::kDemoWorld);
        world = built->root();
        ASSERT_TRUE(built->ok()) << built->buildResult().err;
    }
    static void TearDownTestSuite() {
        delete built;
        built = nullptr;
    }
    static Outcome tessamir(std::vector<std::string> args) {
        args.insert(args.begin(), {"--system-root", world});
        return run(TESSAMIR_CLI, args);
    }
    static Outcome pluginkit(const std::vector<std::string>& args) { return run(world + "/usr/bin/pluginkit", args); }
    static std::string sample(const std::string& name) { return world + "/Users/demo/Documents/" + name; }

    static testing::BuiltWorld* built;
    static std::string world;
};
testing::BuiltWorld* DemoWorld::built = nullptr;
std::string DemoWorld::world;

TEST_F(DemoWorld, ListShowsMarksVersionsAndPathsInListingOrder) {
    const Outcome listed = tessamir({"list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const std::vector<std::pair<std::string, std::string>> expectedStarts = {
        {"+ app.inkwell.Inkwell.QuickLook (Inkwell) (3.2)",
         "/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex"},
        {"+ com.quoteunquoteapps.highland2.qlplugin (Highland 2) (2.8.4)", "/Applications/Highland 2.app/Contents/PlugIns/"},
        {"? com.panic.Nova.QuickLookPreviewExtension (Nova) (11.8)", "/Applications/Nova.app/"},
        {"- com.tarnwell.Peek.Preview (Peek) (1.6.2)", "/Applications/Peek.app/"},
    };
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < listed.out.size();) {
        const std::size_t nl = listed.out.find('\n', pos);
        lines.push_back(listed.out.substr(pos, nl - pos));
        pos = nl + 1;
    }
    ASSERT_GE(lines.size(), expectedStarts.size());
    for (std::size_t i = 0; i < expectedStarts.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with(expectedStarts[i].first)) << lines[i];
        EXPECT_NE(lines[i].find(expectedStarts[i].second), std::string::npos) << lines[i];
    }
    // The older copy, registered before the current one, is superseded; the thumbnail
    // extension is not a preview extension and is not listed.
    EXPECT_NE(listed.out.find("= app.inkwell.Inkwell.QuickLook (Inkwell) (2.4)"), std::string::npos);
    // The system's own extension lies in an app too; the Xcode build's app has only its name.
    EXPECT_NE(listed.out.find("? com.apple.InternalFiltersXPC (QuickLookFilters) (2.0)"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("dev.fountainkit.FountainKit.Preview (FountainKit) (0.9)"), std::string::npos);
    EXPECT_EQ(listed.out.find("Thumbnail"), std::string::npos);
    EXPECT_NE(listed.out.find("/DerivedData/"), std::string::npos);
}

TEST_F(DemoWorld, ListJsonMatchesTheTextListing) {
    const Outcome json = tessamir({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto records = nlohmann::json::parse(json.out);
    const Outcome text = tessamir({"list"});
    std::size_t lines = 0;
    for (char c : text.out) lines += c == '\n';
    ASSERT_EQ(records.size(), lines);
    EXPECT_EQ(records[0]["bundleID"], "app.inkwell.Inkwell.QuickLook");
    EXPECT_EQ(records[0]["state"], "enabled");
    EXPECT_EQ(records[0]["version"], "3.2");
    EXPECT_EQ(records[3]["state"], "ignored");
    EXPECT_EQ(records[2]["state"], "unmarked");
    EXPECT_EQ(records[8]["version"], "2.4");
    EXPECT_EQ(records[8]["state"], "superseded");
}

TEST_F(DemoWorld, ReportNamesTheClaimantsOfAMarkdownFileInStateOrder) {
    const Outcome report = tessamir({"report", sample("notes.md")});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string& text = report.out;
    EXPECT_TRUE(text.starts_with("Tessamir Diagnostic Report\n====================================\nFile: " +
                                 sample("notes.md") + "\nType tree: net.daringfireball.markdown -> public.plain-text"))
        << text;
    const auto at = [&](const std::string& needle) { return text.find(needle); };
    const std::size_t inkwell = at("  [+] app.inkwell.Inkwell.QuickLook (Inkwell) (3.2)");
    const std::size_t highland = at("  [+] com.quoteunquoteapps.highland2.qlplugin (Highland 2) (2.8.4)");
    const std::size_t nova = at("  [?] com.panic.Nova.QuickLookPreviewExtension (Nova) (11.8)");
    const std::size_t older = at("  [=] app.inkwell.Inkwell.QuickLook (Inkwell) (2.4)");
    const std::size_t peek = at("  [-] com.tarnwell.Peek.Preview (Peek) (1.6.2)");
    ASSERT_NE(older, std::string::npos) << text;
    EXPECT_LT(inkwell, highland);
    EXPECT_LT(highland, nova);
    EXPECT_LT(nova, peek);
    EXPECT_LT(peek, older);
    // Inkwell's two copies are one extension to the verdict.
    EXPECT_NE(at("Multiple extensions can preview this file (app.inkwell.Inkwell.QuickLook, "
                 "com.quoteunquoteapps.highland2.qlplugin, com.panic.Nova.QuickLookPreviewExtension);"),
              std::string::npos)
        << text;
    EXPECT_NE(at("/Users/demo/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex [stale]"), std::string::npos);
    EXPECT_TRUE(text.ends_with("FountainKitPreview.appex\n")) << text;
}

TEST_F(DemoWorld, ReportJsonCarriesEveryField) {
    const Outcome report = tessamir({"report", sample("data.tsv"), "--json"});
    ASSERT_EQ(report.status, 0) << report.err;
    const auto json = nlohmann::json::parse(report.out);
    for (const char* key : {"fileURL", "records", "claimants", "typeTree", "verdict", "activeHandler", "rawPluginkit",
                            "fetchError", "generators"})
        EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(json.size(), 9u);
    EXPECT_EQ(json["fileURL"], sample("data.tsv"));
    EXPECT_TRUE(json["fetchError"].is_null());
    ASSERT_EQ(json["claimants"].size(), 1u);
    EXPECT_EQ(json["claimants"][0]["record"]["bundleID"], "com.ledgerline.Tabula.QuickLookCSV");
    EXPECT_EQ(json["claimants"][0]["matchedUTIs"], nlohmann::json::array({"public.tab-separated-values-text"}));
    EXPECT_EQ(json["verdict"],
              "All 1 claimant(s) for this file type are ignored; macOS is likely using its built-in system fallback preview.");
    EXPECT_EQ(json["activeHandler"]["invokedPreview"], true);
    EXPECT_EQ(json["typeTree"][0], "public.tab-separated-values-text");
}

TEST_F(DemoWorld, ReportWithoutAFile) {
    const Outcome report = tessamir({"report"});
    ASSERT_EQ(report.status, 0);
    EXPECT_TRUE(report.out.starts_with("Tessamir Diagnostic Report\n====================================\n\nVerdict:\n"));
    EXPECT_NE(report.out.find("Claimants: none\n\nActive handler probe:\n  Not probed (no file selected).\n"), std::string::npos);
}

TEST_F(DemoWorld, FilePathsAreMadeAbsoluteWithoutFoldingParentSteps) {
    // lnk/../notes.md is the real folder's notes.md, not a sibling of lnk.
    const std::string docs = world + "/Users/demo/Documents";
    fs::create_directories(docs + "/real/sub");
    fs::copy_file(sample("notes.md"), docs + "/real/notes.md", fs::copy_options::overwrite_existing);
    std::error_code ignored;
    fs::create_directory_symlink(docs + "/real/sub", docs + "/lnk", ignored);
    const std::string path = docs + "/./lnk/../notes.md";
    const Outcome report = tessamir({"report", path});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("File: " + docs + "/lnk/../notes.md\nType tree: net.daringfireball.markdown"),
              std::string::npos)
        << report.out;
    const Outcome empty = tessamir({"report", ""});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.out, "");
}

// A world whose pluginkit is gone or broken: the product's message and status 1.
class BrokenWorld : public DemoWorld {};

TEST_F(BrokenWorld, MissingPluginkitIsALaunchFailure) {
    const std::string saved = world + "/usr/bin/pluginkit.saved";
    fs::rename(world + "/usr/bin/pluginkit", saved);
    const Outcome listed = tessamir({"list"});
    const Outcome report = tessamir({"report"});
    fs::rename(saved, world + "/usr/bin/pluginkit");
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, "Couldn't read the Quick Look extension inventory: Couldn't launch " + world +
                              "/usr/bin/pluginkit: No such file or directory\n");
    EXPECT_EQ(report.status, 0);
    EXPECT_NE(report.out.find("Raw pluginkit output:\n(fetch failed: Couldn't launch " + world + "/usr/bin/pluginkit"),
              std::string::npos);
}

TEST(CommandLineUsage, UnknownCommandIsAUsageError) {
    const Outcome outcome = run(TESSAMIR_CLI, {"--system-root", "/nonexistent", "frobnicate"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tessamir: unknown command frobnicate\nTry 'tessamir --help'.\n");
}

// A file that is not there, or cannot be examined, fails before anything runs: no listing,
// no probe, no preview, nothing on standard output.
TEST_F(DemoWorld, AMissingFileIsAnErrorBeforeAnythingRuns) {
    const std::string docs = world + "/Users/demo/Documents";
    std::error_code ignored;
    fs::create_symlink(docs + "/gone.md", docs + "/dangling.md", ignored);
    const std::string kPrefer = "com.quoteunquoteapps.highland2.qlplugin";
    const struct {
        std::string typed, reason;
    } files[] = {
        {"/nonexistent", "No such file or directory"},
        {"no-such-file.md", "No such file or directory"},
        {docs + "/dangling.md", "No such file or directory"},
        {sample("notes.md") + "/inside", "Not a directory"},
    };
    for (const auto& file : files) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"report", file.typed}, {"report", file.typed, "--json"},
              {"report", "--no-probe", file.typed}, {"explain", file.typed}, {"explain", file.typed, "--json"},
              {"explain", "--no-probe", file.typed}, {"prefer", kPrefer, file.typed, "--yes"}}) {
            const Outcome outcome = tessamir(args);
            EXPECT_EQ(outcome.status, 1) << args.front() << ' ' << file.typed;
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, "tessamir: " + file.typed + ": " + file.reason + "\n");
        }
    }
    // After "--" a file may begin with a dash, and is checked like any other.
    const Outcome dashed = tessamir({"report", "--", "-x.md"});
    EXPECT_EQ(dashed.status, 1);
    EXPECT_EQ(dashed.err, "tessamir: -x.md: No such file or directory\n");
}

TEST_F(DemoWorld, TheSystemRootMayFollowTheCommand) {
    const Outcome before = tessamir({"list"});
    ASSERT_EQ(before.status, 0) << before.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "--system-root", world}, std::vector<std::string>{"list", "--system-root=" + world}}) {
        const Outcome after = run(TESSAMIR_CLI, args);
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_EQ(after.out, before.out);
    }
}

// Output that cannot be written is a failure with its reason; a reader that went away early
// (a pager, `head`) is one without a word.
TEST_F(DemoWorld, OutputThatCannotBeWrittenFailsWithItsReason) {
    // Each way a command ends, the early one of the reading commands included.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"list"}, {"report"}, {"report", "--json", "--no-probe", sample("notes.md")},
          {"explain", "--no-probe", sample("notes.md")}, {"--help"}}) {
        std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" > /dev/full", TESSAMIR_CLI, "--system-root", world};
        args.insert(args.end(), words.begin(), words.end());
        const Outcome full = run("/bin/sh", args);
        EXPECT_EQ(full.status, 1) << words[0];
        EXPECT_EQ(full.err, "tessamir: couldn't write the output: No space left on device\n") << words[0];
    }
    const Outcome closed = run("/bin/sh", {"-c", "exec \"$0\" \"$@\" | true", TESSAMIR_CLI, "--system-root", world,
                                           "report", sample("notes.md")});
    EXPECT_EQ(closed.err, "");
}

// The claimants of notes.md: bundle ID, matched type, depth, broad.
struct ExpectedClaim {
    std::string bundleID, matchedType;
    int depth;
    bool broad;
    std::string appName;
};
const std::vector<ExpectedClaim> kNotesClaims = {
    {"app.inkwell.Inkwell.QuickLook", "net.daringfireball.markdown", 0, false, "Inkwell"},
    {"com.quoteunquoteapps.highland2.qlplugin", "net.daringfireball.markdown", 0, false, "Highland 2"},
    {"com.panic.Nova.QuickLookPreviewExtension", "net.daringfireball.markdown", 0, false, "Nova"},
    {"app.inkwell.Inkwell.QuickLook", "net.daringfireball.markdown", 0, false, "Inkwell"},  // the superseded copy
    {"com.tarnwell.Peek.Preview", "public.plain-text", 1, true, "Peek"},
};

TEST_F(DemoWorld, ExplainNamesEveryClaimantWithItsMatchedTypeAndDepth) {
    const Outcome text = tessamir({"explain", sample("notes.md")});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    std::size_t from = 0;
    for (const ExpectedClaim& c : kNotesClaims) {
        const std::string depth = c.depth == 0 ? "this file's own type"
                                               : "one level above this file's own type (net.daringfireball.markdown)";
        const std::size_t at =
            text.out.find(c.bundleID + " (" + c.appName + ") claims " + c.matchedType + ", " + depth, from);
        ASSERT_NE(at, std::string::npos) << c.bundleID << "\n" << text.out;
        from = at + 1;  // most specific first
    }
    EXPECT_NE(text.out.find("(net.daringfireball.markdown): a broad claim that covers every plain-text file."),
              std::string::npos);
    EXPECT_NE(text.out.find("Two older Quick Look generators also claim this file: /Users/demo/Library/QuickLook/"
                            "Markdown (Old) Preview.qlgenerator (1.4) claims net.daringfireball.markdown"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Generators are not used from macOS 15 on.\n\n"), std::string::npos);
    EXPECT_TRUE(text.out.ends_with("\n\nWith the preview open, app.inkwell.Inkwell.QuickLook was seen serving it.\n"))
        << text.out;

    const Outcome json = tessamir({"explain", "--json", "--no-probe", sample("notes.md")});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto explained = nlohmann::json::parse(json.out);
    ASSERT_EQ(explained["claimants"].size(), kNotesClaims.size());
    for (std::size_t i = 0; i < kNotesClaims.size(); ++i) {
        const auto& c = explained["claimants"][i];
        EXPECT_EQ(c["bundleID"], kNotesClaims[i].bundleID);
        EXPECT_EQ(c["matchedType"], kNotesClaims[i].matchedType);
        EXPECT_EQ(c["matchDepth"], kNotesClaims[i].depth);
        EXPECT_EQ(c["broad"], kNotesClaims[i].broad);
        EXPECT_EQ(c["appName"], kNotesClaims[i].appName);
        EXPECT_TRUE(c["paragraph"].get<std::string>().starts_with(kNotesClaims[i].bundleID + " (" +
                                                                  kNotesClaims[i].appName + ") claims "));
    }
    EXPECT_EQ(explained["serving"]["probed"], false);
    EXPECT_EQ(explained["serving"]["paragraph"],
              "Tessamir did not open a preview of this file (--no-probe), so it did not look at which extension serves it.");
    EXPECT_TRUE(explained["note"].is_null());
    ASSERT_EQ(explained["generators"].size(), 2u);
    EXPECT_EQ(explained["generators"][1]["path"], "/Library/QuickLook/PlainSight.qlgenerator");
    EXPECT_EQ(explained["generators"][1]["matchDepth"], 1);
}

// Levels count conformance steps: CSV conforms to plain text directly, beside delimited text.
TEST_F(DemoWorld, ExplainCountsLevelsAndNamesTheOtherDeclarationsOfTheExtension) {
    const Outcome csv = tessamir({"explain", "--json", "--no-probe", sample("data.csv")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto explainedCsv = nlohmann::json::parse(csv.out);
    std::vector<std::pair<std::string, int>> claims;
    for (const auto& c : explainedCsv["claimants"]) claims.emplace_back(c["bundleID"], c["matchDepth"]);
    EXPECT_EQ(claims, (std::vector<std::pair<std::string, int>>{{"com.ledgerline.Tabula.QuickLookCSV", 0},
                                                               {"com.panic.Nova.QuickLookPreviewExtension", 1},
                                                               {"com.tarnwell.Peek.Preview", 1}}));
    EXPECT_EQ(explainedCsv["otherDeclarations"], nlohmann::json::array());

    // Peek exports its own TOML type, which wins over the one Nova imports: Nova's claim of it
    // does not match, and explain says why.
    const Outcome toml = tessamir({"explain", "--json", "--no-probe", sample("config.toml")});
    ASSERT_EQ(toml.status, 0) << toml.err;
    const auto explained = nlohmann::json::parse(toml.out);
    EXPECT_EQ(explained["typeTree"][0], "com.tarnwell.peek.toml-config");
    EXPECT_EQ(explained["otherDeclarations"], nlohmann::json::parse(R"([{"type": "org.toml.toml", "app": "Nova.app"}])"));
    EXPECT_EQ(explained["claimants"][0]["matchedType"], "public.plain-text");
    const Outcome text = tessamir({"explain", "--no-probe", sample("config.toml")});
    EXPECT_NE(text.out.find("\n\norg.toml.toml from Nova.app also declares .toml; macOS picks one of them, and claims of "
                            "the other do not match.\n\n"),
              std::string::npos)
        << text.out;
}

// Undeclared extensions have dynamic types that extensions claim, and a declaration may conform
// to a dynamic type: both reach the claimants through public.data, as on a Mac.
TEST(DynamicTypesWorld, ClaimsOfDynamicTypesAndThroughThem) {
    const testing::BuiltWorld built(nlohmann::json::parse(R"({
      "apps": [
        {"path": "/Applications/Marked.app", "bundleID": "com.example.marked",
         "extensions": [{"name": "MarkedQL", "bundleID": "com.example.marked.ql",
                         "contentTypes": ["net.daringfireball.markdown", "dyn.ah62d4rv4ge8043d2"]}]},
        {"path": "/Applications/Outliner.app", "bundleID": "com.example.outliner",
         "exportedTypes": [{"identifier": "org.opml.opml", "conformsTo": ["dyn.ah62d4rv4ge8086drru"],
                            "extensions": ["opml"]}]},
        {"path": "/Applications/Hex.app", "bundleID": "com.example.hex",
         "extensions": [{"name": "HexQL", "bundleID": "com.example.hex.ql", "contentTypes": ["public.data"]}]}
      ],
      "files": [{"path": "/Users/t/page.mdx", "text": "# MDX"}, {"path": "/Users/t/feed.opml", "text": "<opml/>"}]
    })"));
    ASSERT_TRUE(built.ok()) << built.buildResult().err;
    const auto explain = [&](const std::string& file) {
        const Outcome out = run(TESSAMIR_CLI, {"--system-root", built.root(), "explain", "--json", "--no-probe",
                                               built.path(file)});
        EXPECT_EQ(out.status, 0) << out.err;
        const auto json = nlohmann::json::parse(out.out);
        std::vector<std::tuple<std::string, std::string, int>> claims;
        for (const auto& c : json["claimants"]) claims.emplace_back(c["bundleID"], c["matchedType"], c["matchDepth"]);
        return std::pair(json["typeTree"].get<std::vector<std::string>>(), claims);
    };
    using Claims = std::vector<std::tuple<std::string, std::string, int>>;
    EXPECT_EQ(explain("/Users/t/page.mdx"),
              std::pair(std::vector<std::string>{"dyn.ah62d4rv4ge8043d2", "public.data", "public.item"},
                        Claims{{"com.example.marked.ql", "dyn.ah62d4rv4ge8043d2", 0},
                               {"com.example.hex.ql", "public.data", 1}}));
    EXPECT_EQ(explain("/Users/t/feed.opml"),
              std::pair(std::vector<std::string>{"org.opml.opml", "dyn.ah62d4rv4ge8086drru", "public.data", "public.item"},
                        Claims{{"com.example.hex.ql", "public.data", 2}}));
}

TEST_F(DemoWorld, ReportJsonClaimantsCarryTheirClaimAndTheGenerators) {
    const Outcome report = tessamir({"report", "--no-probe", "--json", sample("notes.md")});
    ASSERT_EQ(report.status, 0) << report.err;
    const auto json = nlohmann::json::parse(report.out);
    ASSERT_EQ(json["claimants"].size(), kNotesClaims.size());
    // The report keeps its own order (by state); each claimant carries its claim.
    for (const auto& c : json["claimants"]) {
        const bool peek = c["record"]["bundleID"] == "com.tarnwell.Peek.Preview";
        EXPECT_EQ(c["matchedType"], peek ? "public.plain-text" : "net.daringfireball.markdown");
        EXPECT_EQ(c["matchDepth"], peek ? 1 : 0);
        EXPECT_EQ(c["broad"], peek);
        EXPECT_TRUE(c.contains("matchedUTIs") && c.contains("allClaimedUTIs"));
        EXPECT_EQ(c["record"]["appName"], peek ? "Peek" : c["record"]["appName"]);
        EXPECT_TRUE(c["record"]["appName"].is_string()) << c;
    }
    for (const auto& r : json["records"]) EXPECT_TRUE(r["appName"].is_string()) << r;
    EXPECT_TRUE(json["activeHandler"].is_null());
    ASSERT_EQ(json["generators"].size(), 2u);
    EXPECT_EQ(json["generators"][0],
              nlohmann::json({{"type", "net.daringfireball.markdown"},
                              {"path", "/Users/demo/Library/QuickLook/Markdown (Old) Preview.qlgenerator"},
                              {"version", "1.4"},
                              {"matchDepth", 0}}));
    const Outcome text = tessamir({"report", "--no-probe", sample("notes.md")});
    EXPECT_NE(text.out.find("Active handler probe:\n  Not probed (no preview opened, as asked).\n"), std::string::npos);
    EXPECT_EQ(text.out.find("qlgenerator"), std::string::npos) << "the report text stays as it was";
}

TEST_F(DemoWorld, ListGeneratorsInTheToolsOrder) {
    const Outcome text = tessamir({"list", "--generators"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "net.daringfireball.markdown  /Users/demo/Library/QuickLook/Markdown (Old) Preview.qlgenerator (1.4)\n"
              "public.plain-text            /Library/QuickLook/PlainSight.qlgenerator (2.1, loaded)\n"
              "public.zip-archive           /Library/QuickLook/Archive.qlgenerator (1.0)\n");
    const Outcome json = tessamir({"list", "--json", "--generators"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto listed = nlohmann::json::parse(json.out);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1], nlohmann::json({{"type", "public.plain-text"},
                                         {"path", "/Library/QuickLook/PlainSight.qlgenerator"},
                                         {"version", "2.1"},
                                         {"loaded", true}}));
}

TEST_F(BrokenWorld, MissingQlmanageLeavesTheGeneratorsOutWithANote) {
    const std::string saved = world + "/usr/bin/qlmanage.saved";
    fs::rename(world + "/usr/bin/qlmanage", saved);
    const Outcome listed = tessamir({"list", "--generators", "--json"});
    const Outcome report = tessamir({"report", "--json", "--no-probe", sample("notes.md")});
    const Outcome explained = tessamir({"explain", "--no-probe", sample("notes.md")});
    fs::rename(saved, world + "/usr/bin/qlmanage");
    const std::string note = "Couldn't list the older Quick Look generators: Couldn't launch " + world +
                             "/usr/bin/qlmanage: No such file or directory\n";
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "[]\n");
    EXPECT_EQ(listed.err, note);
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.err, note);
    EXPECT_EQ(nlohmann::json::parse(report.out)["generators"], nlohmann::json::array());
    EXPECT_EQ(explained.status, 0);
    EXPECT_EQ(explained.err, note);
    EXPECT_EQ(explained.out.find("generator"), std::string::npos);
    EXPECT_NE(explained.out.find("com.tarnwell.Peek.Preview (Peek) claims public.plain-text"), std::string::npos);
}

TEST_F(BrokenWorld, AFailingGeneratorListingIsOneLineOnStandardError) {
    std::ofstream(world + "/Library/Simulated/faults.json", std::ios::trunc)
        << R"([{"tool": "qlmanage", "args": ["-m", "plugins"], "status": 3, "stdout": "",
               "stderr": "qlmanage: no plug-in server\nsecond line\n"}])";
    const Outcome explained = tessamir({"explain", "--no-probe", sample("notes.md")});
    const Outcome listed = tessamir({"list", "--generators"});
    std::ofstream(world + "/Library/Simulated/faults.json", std::ios::trunc) << "[]";
    const std::string note = "Couldn't list the older Quick Look generators: qlmanage: no plug-in server\\nsecond line\n";
    EXPECT_EQ(explained.status, 0);
    EXPECT_EQ(explained.err, note);
    EXPECT_NE(explained.out.find("com.tarnwell.Peek.Preview (Peek) claims"), std::string::npos);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, note);
}

TEST_F(BrokenWorld, ExplainWithoutTheInventoryFails) {
    const std::string saved = world + "/usr/bin/pluginkit.saved";
    fs::rename(world + "/usr/bin/pluginkit", saved);
    const Outcome explained = tessamir({"explain", "--no-probe", "--json", sample("notes.md")});
    fs::rename(saved, world + "/usr/bin/pluginkit");
    EXPECT_EQ(explained.status, 1);
    EXPECT_EQ(explained.out, "");
    EXPECT_EQ(explained.err, "Couldn't read the Quick Look extension inventory: Couldn't launch " + world +
                                 "/usr/bin/pluginkit: No such file or directory\n");
}

TEST_F(DemoWorld, ExplainUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"explain"}, {"explain", "a", "b"},
                                                 {"explain", ""}, {"explain", "--yes", "x"}}) {
        const Outcome outcome = tessamir(args);
        EXPECT_EQ(outcome.status, 2) << args.size();
        EXPECT_EQ(outcome.out, "");
    }
}

}  // namespace
}  // namespace tessamir
