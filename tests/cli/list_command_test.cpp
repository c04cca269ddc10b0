#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "FakePlugInKit.h"
#include "cli/Commands.h"

namespace tessamir::cli {
namespace {

struct CliRun {
    int status;
    std::string out, err;
};

CliRun runWith(testing::FakePlugInKit& fake, const std::string& command, std::vector<std::string> words) {
    std::ostringstream out, err;
    Console console{out, err};
    Services services = hostServices(SystemRoot("/nonexistent-root"));
    services.pluginkit = std::shared_ptr<ExtensionListing>(&fake, [](auto*) {});
    const int status = runCommand(command, words, services, console);
    return {status, out.str(), err.str()};
}

const std::string kListing =
    "+    app.inkwell.Inkwell.QuickLook(3.2)\tU1\t2026-01-01 00:00:00 +0000\t/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex\n"
    "-    com.peektext.PeekText.Preview()\tU2\t2026-01-01 00:00:00 +0000\t/Applications/Peek Text.app/Contents/PlugIns/Preview.appex\n"
    "=    app.inkwell.Inkwell.QuickLook(3.1)\n"
    "(no matches)\n";

TEST(ListCommand, PrintsOneAlignedLinePerRecordInListingOrder) {
    testing::FakePlugInKit fake;
    fake.listing = kListing;
    const CliRun run = runWith(fake, "list", {});
    EXPECT_EQ(run.status, kSuccess);
    EXPECT_EQ(run.out,
              "+ app.inkwell.Inkwell.QuickLook (Inkwell) (3.2)  "
              "/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex\n"
              "- com.peektext.PeekText.Preview (Peek Text) ()   /Applications/Peek Text.app/Contents/PlugIns/Preview.appex\n"
              "= app.inkwell.Inkwell.QuickLook (3.1)\n");
    EXPECT_EQ(run.err, "");
}

TEST(ListCommand, TheNameColumnStopsAtSixtyCharactersAndALongerNameRunsOn) {
    const std::string longID = "com.example." + std::string(3000, 'x');
    const std::string sixty = "com.example." + std::string(40, 'y');  // 60 with " (B) (1)"
    testing::FakePlugInKit fake;
    fake.listing = "+    " + longID + "(1)\tU1\t2026-01-01 00:00:00 +0000\t/Applications/A.app/Contents/PlugIns/A.appex\n"
                   "+    " + sixty + "(1)\tU2\t2026-01-01 00:00:00 +0000\t/Applications/B.app/Contents/PlugIns/B.appex\n"
                   "-    com.example.c(1)\tU3\t2026-01-01 00:00:00 +0000\t/Applications/C.app/Contents/PlugIns/C.appex\n";
    const CliRun run = runWith(fake, "list", {});
    EXPECT_EQ(run.status, kSuccess);
    EXPECT_EQ(run.out, "+ " + longID + " (A) (1)  /Applications/A.app/Contents/PlugIns/A.appex\n"
                       "+ " + sixty + " (B) (1)  /Applications/B.app/Contents/PlugIns/B.appex\n"
                       "- com.example.c (C) (1)" + std::string(60 - 21 + 2, ' ') +
                       "/Applications/C.app/Contents/PlugIns/C.appex\n");
}

TEST(ListCommand, JsonHasExactlyTheFiveMembersWithNullsForAbsentValues) {
    testing::FakePlugInKit fake;
    fake.listing = kListing + "-    com.example.noversion\n";
    const CliRun run = runWith(fake, "list", {"--json"});
    ASSERT_EQ(run.status, kSuccess);
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 4u);
    for (const auto& object : json) {
        ASSERT_TRUE(object.is_object());
        EXPECT_EQ(object.size(), 5u);
        for (const char* key : {"bundleID", "state", "version", "path", "appName"})
            EXPECT_TRUE(object.contains(key)) << key;
    }
    EXPECT_EQ(json[0], nlohmann::json::parse(R"({"bundleID":"app.inkwell.Inkwell.QuickLook","state":"enabled",
        "version":"3.2","path":"/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex",
        "appName":"Inkwell"})"));
    EXPECT_TRUE(json[2]["appName"].is_null());  // no path: in no app
    EXPECT_EQ(json[1]["version"], "");
    EXPECT_EQ(json[2]["state"], "superseded");
    EXPECT_TRUE(json[2]["path"].is_null());
    EXPECT_TRUE(json[3]["version"].is_null());
    EXPECT_EQ(json[3]["state"], "ignored");
}

TEST(ListCommand, EmptyInventory) {
    testing::FakePlugInKit fake;
    EXPECT_EQ(runWith(fake, "list", {}).out, "");
    EXPECT_EQ(runWith(fake, "list", {"--json"}).out, "[]\n");
}

TEST(ListCommand, FailedListingIsReportedWithTheProductMessage) {
    const struct { std::string description, expected; } cases[] = {
        {"pluginkit: database unavailable\n", "Couldn't read the Quick Look extension inventory: pluginkit: database unavailable\n"},
        {"no line feed", "Couldn't read the Quick Look extension inventory: no line feed\n"},
        {"", "Couldn't read the Quick Look extension inventory: \n"},
    };
    for (const auto& c : cases) {
        testing::FakePlugInKit fake;
        fake.listing = Error{"PlugInKitClient", 3, c.description};
        for (const auto& words : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
            const CliRun run = runWith(fake, "list", words);
            EXPECT_EQ(run.status, kFailure);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, c.expected);
        }
    }
}

TEST(ListCommand, UsageErrorsSayOneLineAndWhereTheHelpIs) {
    testing::FakePlugInKit fake;
    const struct {
        std::string command;
        std::vector<std::string> words;
        std::string message;
        std::string hint;
    } cases[] = {
        {"list", {"--jsn"}, "list: unknown option --jsn\nDid you mean '--json'?", "help list"},
        {"list", {"extra"}, "list takes no arguments", "help list"},
        {"frobnicate", {}, "unknown command frobnicate", "--help"},
    };
    for (const auto& c : cases) {
        const CliRun run = runWith(fake, c.command, c.words);
        EXPECT_EQ(run.status, kUsage) << c.message;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tessamir: " + c.message + "\nTry 'tessamir " + c.hint + "'.\n");
    }
}

TEST(CommandLine, GlobalOptions) {
    const struct {
        std::vector<std::string> argv;
        int status;
        std::string err;
    } cases[] = {
        {{"--system-root"}, kUsage, "tessamir: --system-root needs a folder\nTry 'tessamir --help'.\n"},
        {{"list", "--system-root"}, kUsage, "tessamir: --system-root needs a folder\nTry 'tessamir --help'.\n"},
        {{"--bogus", "list"}, kUsage, "tessamir: unknown option --bogus\nTry 'tessamir --help'.\n"},
        {{"--help"}, kSuccess, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        Console console{out, err};
        EXPECT_EQ(runTessamir(c.argv, console), c.status) << c.err;
        EXPECT_EQ(err.str(), c.err);
        if (c.status == kSuccess) {
            EXPECT_NE(out.str().find("list [--generators] [--json]"), std::string::npos);
        } else {
            EXPECT_EQ(out.str(), "");
        }
    }
}

}  // namespace
}  // namespace tessamir::cli
