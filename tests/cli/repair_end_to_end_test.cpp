// Repairs as a user makes them: each step a separate tessamir process on a demo world.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "engine/Diagnosis.h"
#include "engine/text/ReportText.h"
#include "system/process/Child.h"
#include "system/HostServices.h"
#include "platform/UserDefaultsFile.h"
#include "system/repair/RepairHistory.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScriptFake.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

namespace fs = std::filesystem;

using testing::Outcome;
const auto run = testing::outcomeOf;

using testing::readFile;

using namespace testing::demo;

class RepairWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(built.ok()) << built.buildResult().err;
        notes = world + "/Users/demo/Documents/notes.md";
    }
    Outcome tessamir(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--system-root", world});
        return run(TESSAMIR_CLI, args);
    }
    Outcome pluginkit(const std::vector<std::string>& args) const { return run(world + "/usr/bin/pluginkit", args); }
    // The report's probe line, from a diagnosis run here with short pauses: the repairs are
    // what these tests look at, each one a tessamir process of its own.
    std::string servingLine(const std::string& file) const {
        ProbeTimings quick;
        quick.settle = std::chrono::milliseconds(200);
        quick.secondReadPause = std::chrono::milliseconds(400);
        const std::string report = renderReportText(diagnoseNow(file, hostServices(SystemRoot(world), quick).diagnosisHost()));
        const std::size_t at = report.find("Active handler probe:\n");
        return at == std::string::npos ? "" : report.substr(at + 22, report.find('\n', at + 22) - at - 22);
    }
    // Every tool run since the world was built, as (tool, args).
    std::vector<std::pair<std::string, std::vector<std::string>>> toolRuns() const {
        std::vector<std::pair<std::string, std::vector<std::string>>> runs;
        std::istringstream log(readFile(world + "/Library/Logs/Simulated/tools.log"));
        for (std::string line; std::getline(log, line);) {
            const auto json = nlohmann::json::parse(line, nullptr, false);
            if (json.is_discarded()) continue;
            runs.emplace_back(json["tool"].get<std::string>(), json["args"].get<std::vector<std::string>>());
        }
        return runs;
    }
    // The runs that change something: elections and the Quick Look restart.
    std::vector<std::string> changeRuns() const {
        std::vector<std::string> out;
        for (const auto& [tool, args] : toolRuns()) {
            const bool election = tool == "pluginkit" && !args.empty() && args[0] == "-e";
            const bool restart = tool == "killall" || (tool == "qlmanage" && !args.empty() && args[0] == "-r");
            if (!election && !restart) continue;
            std::string text = tool;
            for (const std::string& arg : args) text += " " + arg;
            out.push_back(text);
        }
        return out;
    }
    void fault(const std::vector<std::string>& args, int status, const std::string& message) const {
        const nlohmann::json faults = {{{"tool", "pluginkit"}, {"args", args}, {"status", status}, {"stderr", message}}};
        std::ofstream(world + "/Library/Simulated/faults.json") << faults.dump();
    }
    std::string defaultsFile() const { return world + "/Library/Preferences/com.halverin.Tessamir.plist"; }

    const testing::BuiltWorld built = testing::BuiltWorld::demo();
    const std::string base = built.folder().path();
    const std::string world = built.root();
    std::string notes;
};

TEST_F(RepairWorld, PreferThenUndoFromANewProcessRestoresEveryElection) {
    const std::string listedBefore = tessamir({"list"}).out;
    EXPECT_EQ(servingLine(notes), "  Serving preview: " + kInkwell);

    const Outcome preferred = tessamir({"prefer", kHighland, notes, "--yes"});
    ASSERT_EQ(preferred.status, 0) << preferred.err;
    EXPECT_TRUE(preferred.out.starts_with("Prefer " + kHighland + "?\n\nThis will set " + kHighland +
                                          " to Use, and ignore the following extension(s) for Quick Look previews:\n"))
        << preferred.out;
    EXPECT_NE(preferred.out.find("  " + kNova + "\n      Nova's Quick Look plugin provides syntax-highlighted previews"),
              std::string::npos);
    EXPECT_NE(preferred.out.find("Ignoring an extension is all-or-nothing \u2014 it applies to every file type"),
              std::string::npos);
    // Three identifiers, Inkwell's two copies among them, are three peers.
    EXPECT_NE(preferred.out.find("and ignored 3 other extension(s)."), std::string::npos) << preferred.out;
    EXPECT_EQ(preferred.out.find("  " + kInkwell + "\n"), preferred.out.rfind("  " + kInkwell + "\n")) << preferred.out;

    const std::string after = tessamir({"report", notes}).out;
    EXPECT_NE(after.find("  Serving preview: " + kHighland), std::string::npos) << after;
    EXPECT_NE(after.find("  [+] " + kHighland), std::string::npos);
    EXPECT_NE(after.find("  [-] " + kInkwell + " (Inkwell) (3.2)"), std::string::npos);
    EXPECT_NE(after.find("  [-] " + kNova), std::string::npos);
    EXPECT_NE(after.find("  [-] " + kPeek), std::string::npos);

    // Ignores one identifier at a time in peer order (Inkwell's two copies once), strictly
    // before the use, then the restart.
    const std::vector<std::string> expected = {
        "pluginkit -e ignore -i " + kInkwell, "pluginkit -e ignore -i " + kNova,
        "pluginkit -e ignore -i " + kPeek,    "pluginkit -e use -i " + kHighland,
        "killall quicklookd QuickLookUIService", "qlmanage -r cache"};
    EXPECT_EQ(changeRuns(), expected);

    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);
    EXPECT_EQ(servingLine(notes), "  Serving preview: " + kInkwell);
    const Outcome again = tessamir({"undo"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "Nothing to undo.\n");
}

TEST_F(RepairWorld, FailureAtTheSecondOfThreePeersKeepsTheFirstIgnoredAndUndoRestoresIt) {
    ASSERT_EQ(tessamir({"use", kPeek}).status, 0);
    const std::string listedBefore = tessamir({"list"}).out;
    // For the screenplay, preferring Highland ignores Peek (now elected), Nova, FountainKit.
    const std::string screenplay = world + "/Users/demo/Documents/screenplay.fountain";
    fault({"-e", "ignore", "-i", kNova}, 5, "pluginkit: registry is busy\n");
    const std::size_t runsBefore = changeRuns().size();

    const Outcome preferred = tessamir({"prefer", kHighland, screenplay, "--yes"});
    EXPECT_EQ(preferred.status, 1);
    EXPECT_EQ(preferred.err,
              "Couldn't apply repair: pluginkit: registry is busy\n"
              "Some elections had already changed; undoing the last repair restores the earlier states.\n");
    const auto runs = changeRuns();
    EXPECT_EQ(std::vector<std::string>(runs.begin() + static_cast<std::ptrdiff_t>(runsBefore), runs.end()),
              (std::vector<std::string>{"pluginkit -e ignore -i " + kPeek, "pluginkit -e ignore -i " + kNova}));
    const std::string listed = tessamir({"list"}).out;
    EXPECT_NE(listed.find("- " + kPeek), std::string::npos);
    EXPECT_NE(listed.find("? " + kNova), std::string::npos);
    EXPECT_NE(listed.find("? dev.fountainkit.FountainKit.Preview"), std::string::npos);

    std::ofstream(world + "/Library/Simulated/faults.json") << "[]";
    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);
}

// Every peer ignored, then the election of the chosen one fails: nothing of it is lost.
TEST_F(RepairWorld, AFailedUseAfterThePeersWereIgnoredIsUndoneToTheEarlierStates) {
    const std::string listedBefore = tessamir({"list"}).out;
    fault({"-e", "use", "-i", kHighland}, 1, "pluginkit: permission denied\n");

    const Outcome preferred = tessamir({"prefer", kHighland, notes, "--yes"});
    EXPECT_EQ(preferred.status, 1);
    EXPECT_EQ(preferred.err,
              "Couldn't apply repair: pluginkit: permission denied\n"
              "Some elections had already changed; undoing the last repair restores the earlier states.\n");
    const std::string listed = tessamir({"list"}).out;
    EXPECT_NE(listed.find("- " + kInkwell + " (Inkwell) (3.2)"), std::string::npos) << listed;
    EXPECT_NE(listed.find("- " + kNova), std::string::npos) << listed;

    std::ofstream(world + "/Library/Simulated/faults.json") << "[]";
    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);
}

// Three changes are listed newest first, then undone one by one, each named.
TEST_F(RepairWorld, HistoryListsTheChangesNewestFirstAndUndoWalksBackThroughThem) {
    const std::string listedBefore = tessamir({"list"}).out;
    const std::string notes = world + "/Users/demo/Documents/notes.md";
    ASSERT_EQ(tessamir({"use", kPeek}).status, 0);
    ASSERT_EQ(tessamir({"default", kInkwell}).status, 0);  // Nova has no election already
    ASSERT_EQ(tessamir({"prefer", kHighland, notes, "--yes"}).status, 0);

    const Outcome listed = tessamir({"history"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Each names the app first, as the entry recorded it.
    const std::vector<std::string> titles{"Prefer Highland 2 (" + kHighland + ") for notes.md",
                                          "Set Inkwell (" + kInkwell + ") to its default", "Use Peek (" + kPeek + ")"};
    std::size_t at = 0;
    for (const std::string& title : titles) {
        at = listed.out.find("  " + title + " (", at);
        EXPECT_NE(at, std::string::npos) << title << "\n" << listed.out;
    }
    EXPECT_EQ(tessamir({"undo", "--list"}).out, listed.out);

    const nlohmann::json entries = nlohmann::json::parse(tessamir({"history", "--json"}).out);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["kind"], "prefer");
    EXPECT_EQ(entries[0]["subject"], kHighland);
    EXPECT_EQ(entries[0]["file"], "notes.md");
    EXPECT_EQ(entries[0]["by"], "commandLine");
    EXPECT_TRUE(entries[0]["createdAt"].is_number());
    EXPECT_TRUE(entries[1]["file"].is_null());
    EXPECT_EQ(entries[2]["states"], (nlohmann::json{{kPeek, "ignored"}}));
    EXPECT_EQ(entries[2]["registrations"], nlohmann::json::array());

    for (const std::string& title : titles) {
        const Outcome undone = tessamir({"undo"});
        ASSERT_EQ(undone.status, 0) << undone.err;
        EXPECT_TRUE(undone.out.starts_with("Undid: " + title + ".\n")) << undone.out;
    }
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);
    EXPECT_EQ(tessamir({"history"}).out, "No changes to undo.\n");
    EXPECT_EQ(tessamir({"history", "--json"}).out, "[]\n");
    EXPECT_EQ(tessamir({"undo"}).status, 1);
    EXPECT_EQ(tessamir({"history", "--yes"}).status, 2);
    EXPECT_EQ(tessamir({"history", "extra"}).status, 2);
}

// The first election fails: nothing changed, and the repair before stays the one to undo.
TEST_F(RepairWorld, AFailedFirstElectionKeepsThePreviousRepairUndoable) {
    ASSERT_EQ(tessamir({"use", kPeek}).status, 0);
    const std::string storedBefore = readFile(defaultsFile());
    ASSERT_FALSE(storedBefore.empty());
    const std::string screenplay = world + "/Users/demo/Documents/screenplay.fountain";
    fault({"-e", "ignore", "-i", kPeek}, 5, "pluginkit: registry is busy\n");

    const Outcome preferred = tessamir({"prefer", kHighland, screenplay, "--yes"});
    EXPECT_EQ(preferred.status, 1);
    EXPECT_EQ(preferred.err, "Couldn't apply repair: pluginkit: registry is busy\n");
    EXPECT_EQ(readFile(defaultsFile()), storedBefore);

    std::ofstream(world + "/Library/Simulated/faults.json") << "[]";
    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.out,
              "Undid: Use Peek (" + kPeek + ").\nRestored the election of 1 extension(s):\n  " + kPeek + " ignored\n");
    EXPECT_NE(tessamir({"list"}).out.find("- " + kPeek), std::string::npos);
}

TEST_F(RepairWorld, IgnoringTheServingExtensionHandsThePreviewToAnotherOrToTheSystem) {
    EXPECT_EQ(servingLine(notes), "  Serving preview: " + kInkwell);
    ASSERT_EQ(pluginkit({"-e", "ignore", "-i", kInkwell}).status, 0);
    EXPECT_EQ(servingLine(notes), "  Serving preview: " + kHighland);

    const std::string photo = world + "/Users/demo/Documents/photo.png";
    EXPECT_EQ(servingLine(photo), "  Serving preview: com.brightfold.Lumen.QuickLook");
    ASSERT_EQ(pluginkit({"-e", "ignore", "-i", "com.brightfold.Lumen.QuickLook"}).status, 0);
    EXPECT_EQ(servingLine(photo), "  No extension process seen (system fallback or probe missed).");
    const std::string report = tessamir({"report", photo}).out;
    EXPECT_NE(report.find("All 2 claimant(s) for this file type are ignored"), std::string::npos) << report;
}

// Another copy of the demo world previewing the photo at the same time, as another user's
// or test's world would on the same machine: its Lumen is not this world's.
TEST_F(RepairWorld, AnotherWorldsExtensionProcessIsNotTakenForThisWorlds) {
    const std::string neighbour = base + "/neighbour";
    ASSERT_EQ(run(TESSAMIR_SIM, {"build", TESSAMIR_DEMO_WORLD, neighbour}).status, 0);
    int header[2];
    ASSERT_EQ(::pipe(header), 0);
    auto preview = Child::spawn(neighbour + "/usr/bin/qlmanage", {"-p", neighbour + "/Users/demo/Documents/photo.png"},
                                ChildOutputs{header[1], -1});
    ::close(header[1]);
    ASSERT_TRUE(preview);
    // The header comes once the extension runs; reading its first line is enough.
    char c = 0;
    while (::read(header[0], &c, 1) == 1 && c != '\n') {
    }
    ::close(header[0]);

    const std::string photo = world + "/Users/demo/Documents/photo.png";
    ASSERT_EQ(pluginkit({"-e", "ignore", "-i", "com.brightfold.Lumen.QuickLook"}).status, 0);
    EXPECT_EQ(servingLine(photo), "  No extension process seen (system fallback or probe missed).");
}

// An election pluginkit refuses is named and passed over; the rest is restored and the undo
// is spent, since what was refused would be refused again.
TEST_F(RepairWorld, AnUndoPassesOverAnElectionPluginkitRefusesAndNamesIt) {
    ASSERT_EQ(tessamir({"prefer", kHighland, notes, "--yes"}).status, 0);
    fault({"-e", "use", "-i", kInkwell}, 3, "");
    const Outcome partial = tessamir({"undo"});
    EXPECT_EQ(partial.status, 1);
    EXPECT_EQ(partial.err, "The election of " + kInkwell + " could not be restored.\n");
    EXPECT_EQ(partial.out.find(kInkwell), std::string::npos) << partial.out;
    EXPECT_NE(partial.out.find("  " + kNova + " unmarked"), std::string::npos) << partial.out;
    EXPECT_NE(tessamir({"list"}).out.find("? " + kNova), std::string::npos);
    EXPECT_EQ(tessamir({"undo"}).err, "Nothing to undo.\n");
}

TEST_F(RepairWorld, IgnoreShowsItsConfirmationAndNeedsYesWithoutATerminal) {
    const Outcome refused = tessamir({"ignore", kHighland});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "Ignore " + kHighland + "?\n\nQuick Look previews will no longer use " + kHighland +
                               " for any file type it supports.\n\nHighland's Quick Look plugin also previews Fountain "
                               "screenplay files (and Textbundle); ignoring it disables previews for those file types "
                               "too, not just this one.\n");
    EXPECT_NE(refused.err.find("--yes"), std::string::npos);
    EXPECT_TRUE(changeRuns().empty());

    const Outcome done = tessamir({"ignore", kHighland, "--yes"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(tessamir({"list"}).out.find("- " + kHighland), std::string::npos);
    EXPECT_EQ(tessamir({"prefer", kInkwell, notes}).status, 2);  // prefer too needs --yes here
}

TEST_F(RepairWorld, SingleElectionsAndUnknownIdentifiers) {
    EXPECT_EQ(tessamir({"default", kInkwell}).status, 0);
    EXPECT_NE(tessamir({"list"}).out.find("? " + kInkwell + " (Inkwell) (3.2)"), std::string::npos);
    EXPECT_EQ(tessamir({"use", kNova}).status, 0);
    EXPECT_NE(tessamir({"list"}).out.find("+ " + kNova), std::string::npos);
    // Only the last change is undone.
    ASSERT_EQ(tessamir({"undo"}).status, 0);
    const std::string listed = tessamir({"list"}).out;
    EXPECT_NE(listed.find("? " + kNova), std::string::npos);
    EXPECT_NE(listed.find("? " + kInkwell + " (Inkwell) (3.2)"), std::string::npos);

    for (const auto& args : {std::vector<std::string>{"use", "com.example.nobody"},
                             std::vector<std::string>{"ignore", "com.example.nobody", "--yes"},
                             std::vector<std::string>{"prefer", "com.example.nobody", notes, "--yes"},
                             std::vector<std::string>{"prefer", kHighland, world + "/Users/demo/Documents/photo.png", "--yes"}}) {
        const Outcome outcome = tessamir(args);
        EXPECT_EQ(outcome.status, 2) << args[0];
        EXPECT_EQ(outcome.out.find("Prefer"), std::string::npos);
    }
}

TEST_F(RepairWorld, APreferThatIsAlreadySoChangesNothing) {
    ASSERT_EQ(tessamir({"prefer", kHighland, notes, "--yes"}).status, 0);
    const std::vector<std::string> runsBefore = changeRuns();
    const std::string storedBefore = readFile(defaultsFile());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"prefer", kHighland, notes},
                                                 std::vector<std::string>{"prefer", kHighland, notes, "--yes"}}) {
        const Outcome again = tessamir(args);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, kHighland + " is already the only one used among this file's claimants; nothing to change.\n");
        EXPECT_EQ(again.err, "");
    }
    EXPECT_EQ(changeRuns(), runsBefore);
    EXPECT_EQ(readFile(defaultsFile()), storedBefore);
    // Another claimant is a change again, and the first prefer is still what undo restores.
    EXPECT_EQ(tessamir({"prefer", kInkwell, notes}).status, 2);  // needs --yes off a terminal
    ASSERT_EQ(tessamir({"undo"}).status, 0);
    EXPECT_NE(tessamir({"list"}).out.find("+ " + kInkwell), std::string::npos);
}

TEST_F(RepairWorld, FailedElectionNamesTheExtension) {
    fault({"-e", "use", "-i", kNova}, 1, "pluginkit: permission denied\n");
    const Outcome outcome = tessamir({"use", kNova});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "Couldn't update " + kNova + ": pluginkit: permission denied\n");
    EXPECT_EQ(tessamir({"undo"}).err, "Nothing to undo.\n");
}

TEST_F(RepairWorld, AChangeWhoseUndoCannotBeSavedIsRefusedUnlessForced) {
    fs::create_directories(defaultsFile());  // a folder where the defaults file belongs
    const std::size_t changesBefore = changeRuns().size();
    const Outcome refused = tessamir({"use", kNova});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.starts_with("Couldn't update " + kNova + ": the undo of this repair could not be saved ("))
        << refused.err;
    EXPECT_NE(refused.err.find(defaultsFile()), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.err.ends_with("), so nothing was changed\n"
                                      "Run it again with --force-without-undo to apply it without an undo.\n"))
        << refused.err;
    EXPECT_EQ(tessamir({"list"}).out.find("+ " + kNova), std::string::npos);
    EXPECT_EQ(changeRuns().size(), changesBefore) << "nothing ran that changes anything";

    const Outcome outcome = tessamir({"use", kNova, "--force-without-undo"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("tessamir undo\" to undo it"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("cannot undo it"), std::string::npos) << outcome.err;
    // The store's own reason names the file.
    EXPECT_NE(outcome.err.find("could not be saved for undo ("), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(defaultsFile()), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Is a directory"), std::string::npos) << outcome.err;
    EXPECT_NE(tessamir({"list"}).out.find("+ " + kNova), std::string::npos);
    // The folder in the file's place is the reason there is nothing to undo.
    const Outcome undo = tessamir({"undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "Couldn't undo repair: the last repair's snapshot could not be read: couldn't read property list " +
                            defaultsFile() + ": Is a directory\n");
    fs::remove(defaultsFile());
    EXPECT_NE(tessamir({"use", kPeek}).out.find("Run \"tessamir undo\" to undo it."), std::string::npos);
}

// A damaged defaults file does not disable undo: the repair keeps its bytes beside it, says
// so once, and stores its snapshot in a fresh file.
TEST_F(RepairWorld, ADamagedDefaultsFileIsKeptAsideAndTheRepairStaysUndoable) {
    const std::string junk("\x89PNG\r\n\x1a\n\x00junk", 13);
    fs::create_directories(fs::path(defaultsFile()).parent_path());
    std::ofstream(defaultsFile(), std::ios::binary) << junk;
    const std::string listedBefore = tessamir({"list"}).out;

    const Outcome outcome = tessamir({"use", kNova});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Run \"tessamir undo\" to undo it."), std::string::npos) << outcome.out;
    const std::string notice = "The defaults file " + defaultsFile() + " could not be read (";
    ASSERT_NE(outcome.err.find(notice), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(notice, outcome.err.find(notice) + 1), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Its contents were kept in " + defaultsFile() +
                               ".damaged, and a fresh defaults file was started.\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(readFile(defaultsFile() + ".damaged"), junk);

    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.err, "");
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);
}

// A repair killed outright while the Quick Look restart hangs: its elections took effect, and
// the snapshot stored before them lets a later process undo them.
TEST_F(RepairWorld, ARepairKilledHalfWayIsUndoneByTheNextProcess) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string changed;  // a listing line the repair leaves
    } cases[] = {
        {"prefer", {"prefer", kHighland, notes, "--yes"}, "- " + kInkwell + " (Inkwell) (3.2)"},
        {"default", {"default", kInkwell}, "? " + kInkwell + " (Inkwell) (3.2)"},
    };
    const std::string killall = world + "/usr/bin/killall";
    const std::string started = base + "/killall.pid";
    const auto installKillall = [&](const std::string& body) { testing::writeScript(killall, body); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string listedBefore = tessamir({"list"}).out;
        // killall says it started, then hangs.
        installKillall("echo $$ > '" + started + ".tmp' && mv '" + started + ".tmp' '" + started + "'\nexec sleep 60\n");

        std::vector<std::string> args{"--system-root", world};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto repair = Child::spawn(TESSAMIR_CLI, args);
        ASSERT_TRUE(repair.hasValue()) << repair.error().description;
        for (int i = 0; i < 2000 && !fs::exists(started); ++i) ::usleep(10'000);
        ASSERT_TRUE(fs::exists(started));
        repair->signal(SIGKILL);
        EXPECT_EQ(repair->wait(), 128 + SIGKILL);
        const pid_t hanging = std::stoi(readFile(started));
        ::kill(hanging, SIGKILL);
        fs::remove(started);

        installKillall("exit 1\n");
        EXPECT_NE(tessamir({"list"}).out.find(c.changed), std::string::npos);
        const Outcome undone = tessamir({"undo"});
        ASSERT_EQ(undone.status, 0) << undone.err;
        EXPECT_EQ(tessamir({"list"}).out, listedBefore);
    }
}

// A damaged defaults file does not disable undo: it is kept aside, said once, and the
// repair is saved in a fresh one.
TEST_F(RepairWorld, ADamagedDefaultsFileIsKeptAsideOnceAndUndoStillWorks) {
    fs::create_directories(fs::path(defaultsFile()).parent_path());
    std::ofstream(defaultsFile()) << "<plist><dict><key>torn";
    const Outcome used = tessamir({"use", kNova});
    ASSERT_EQ(used.status, 0) << used.err;
    EXPECT_EQ(used.out, kNova + " set to Use. Run \"tessamir undo\" to undo it.\n");
    EXPECT_TRUE(used.err.starts_with("The defaults file " + defaultsFile() + " could not be read (")) << used.err;
    EXPECT_TRUE(used.err.ends_with(
        "Its contents were kept in " + defaultsFile() + ".damaged, and a fresh defaults file was started.\n"))
        << used.err;
    EXPECT_EQ(std::count(used.err.begin(), used.err.end(), '\n'), 1);
    EXPECT_EQ(readFile(defaultsFile() + ".damaged"), "<plist><dict><key>torn");

    const Outcome again = tessamir({"use", kPeek});
    EXPECT_EQ(again.err, "");
    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_NE(tessamir({"list"}).out.find("- " + kPeek), std::string::npos);
}

// Every change command names the way back once: the command line's own hint, never the
// window's Undo button.
TEST_F(RepairWorld, EveryChangeCommandSaysOnceHowToUndoIt) {
    const std::vector<std::vector<std::string>> changes = {
        {"prefer", kHighland, notes, "--yes"},
        {"use", kPeek},
        {"default", kNova},
        {"ignore", "com.brightfold.Lumen.QuickLook", "--yes"},
        {"unregister", "/Users/demo/Library/Developer/Xcode/DerivedData/FountainKit-bqxhzkmfpdtgnoaeylcvwrsuija/Build/"
                       "Products/Debug/FountainKit.app/Contents/PlugIns/FountainKitPreview.appex", "--yes"},
    };
    for (const std::vector<std::string>& words : changes) {
        SCOPED_TRACE(words[0]);
        const Outcome changed = tessamir(words);
        ASSERT_EQ(changed.status, 0) << changed.err;
        const std::string said = changed.out + changed.err;
        EXPECT_EQ(said.find("Undo last repair"), std::string::npos) << said;
        const std::string hint = "Run \"tessamir undo\" to undo it.";
        EXPECT_NE(said.find(hint), std::string::npos) << said;
        EXPECT_EQ(said.find(hint), said.rfind(hint)) << said;
    }
}

// A damaged entry of the history met by an undo is named once, on standard error before
// what the undo did, as the store's other notices are; the next undo says nothing of it.
TEST_F(RepairWorld, ADamagedHistoryEntryMetByAnUndoIsNamedOnce) {
    ASSERT_EQ(tessamir({"use", kPeek}).status, 0);
    ASSERT_EQ(tessamir({"ignore", kNova, "--yes"}).status, 0);
    {
        UserDefaultsFile defaults(defaultsFile());
        const std::string damaged = R"([{"createdAt":"soon","states":{}},{"createdAt":1,"states":{"com.x":"enabled"}}])";
        ASSERT_TRUE(defaults.setData(kRepairHistoryKey, PropertyListData(damaged.begin(), damaged.end())));
    }
    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.err, damagedHistoryNotice(defaultsFile(), 1) + "\n");
    EXPECT_TRUE(undone.out.starts_with("Undid: Ignore Nova (" + kNova + ").\n")) << undone.out;
    const Outcome next = tessamir({"undo"});
    EXPECT_EQ(next.err.find("could not be read"), std::string::npos) << next.err;
}

// Failing half-way with a store that cannot be written: the message does not promise an undo.
TEST_F(RepairWorld, AHalfDoneRepairThatCouldNotBeSavedSaysUndoCannotRestoreIt) {
    fs::create_directories(defaultsFile());  // a folder where the defaults file belongs
    fault({"-e", "use", "-i", kHighland}, 1, "pluginkit: permission denied\n");
    const Outcome preferred = tessamir({"prefer", kHighland, notes, "--yes", "--force-without-undo"});
    EXPECT_EQ(preferred.status, 1);
    EXPECT_TRUE(preferred.err.starts_with("Couldn't apply repair: pluginkit: permission denied\n"
                                          "Some elections had already changed, and the earlier states could not be "
                                          "saved for undo ("))
        << preferred.err;
    EXPECT_TRUE(preferred.err.ends_with("); \"tessamir undo\" cannot restore them.\n")) << preferred.err;
    EXPECT_EQ(preferred.err.find("restores the earlier states"), std::string::npos);
}

// --- clearing a stale registration ---

const std::string kFountainKit = "dev.fountainkit.FountainKit.Preview";
const std::string kDerivedDataCopy =
    "/Users/demo/Library/Developer/Xcode/DerivedData/FountainKit-bqxhzkmfpdtgnoaeylcvwrsuija/Build/Products/Debug/"
    "FountainKit.app/Contents/PlugIns/FountainKitPreview.appex";

TEST_F(RepairWorld, UnregisterOfTheDerivedDataCopyLeavesTheListAndUndoBringsItBackWithItsElection) {
    ASSERT_EQ(pluginkit({"-e", "ignore", "-i", kFountainKit}).status, 0);
    const std::string listedBefore = tessamir({"list"}).out;
    ASSERT_NE(listedBefore.find("- " + kFountainKit + " (FountainKit) (0.9)"), std::string::npos) << listedBefore;
    const std::size_t runsBefore = toolRuns().size();

    const Outcome refused = tessamir({"unregister", kDerivedDataCopy});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "Remove the registration of " + kFountainKit + "?\n\nQuick Look will forget the copy of " +
                               kFountainKit + " at " + kDerivedDataCopy +
                               ". Its app may register it again while the copy exists; delete the copy to be rid of it "
                               "for good.\n");
    EXPECT_EQ(refused.err, "tessamir: unregister changes the plug-in registry and needs confirmation; run it again with --yes\n");
    EXPECT_EQ(toolRuns().size(), runsBefore + 1);  // the listing alone

    const Outcome removed = tessamir({"unregister", kDerivedDataCopy, "--yes"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_TRUE(removed.out.ends_with("Removed the registration of " + kDerivedDataCopy +
                                      ". Run \"tessamir undo\" to undo it.\n"))
        << removed.out;
    const std::string listedWithout = tessamir({"list"}).out;
    EXPECT_EQ(listedWithout.find(kDerivedDataCopy), std::string::npos) << listedWithout;
    EXPECT_EQ(listedWithout.find(kFountainKit), std::string::npos);

    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.out, "Undid: Remove the registration of " + kDerivedDataCopy + ".\nAdded back the registration of " +
                              kDerivedDataCopy + ".\nRestored the election of 1 extension(s):\n  " +
                              kFountainKit + " ignored\n");
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);

    std::vector<std::string> changes;
    const auto runs = toolRuns();
    for (std::size_t i = runsBefore; i < runs.size(); ++i) {
        const auto& [tool, args] = runs[i];
        if (tool == "pluginkit" && !args.empty() && args[0] == "-m") continue;
        std::string text = tool;
        for (const std::string& arg : args) text += " " + arg;
        changes.push_back(text);
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"pluginkit -r " + kDerivedDataCopy, "killall quicklookd QuickLookUIService",
                                                 "qlmanage -r cache", "pluginkit -a " + kDerivedDataCopy,
                                                 "pluginkit -e ignore -i " + kFountainKit,
                                                 "killall quicklookd QuickLookUIService", "qlmanage -r cache"}));
}

TEST_F(RepairWorld, UnregisterOfAPathNotListedIsRefusedAndRunsNothing) {
    for (const std::string& path : {std::string("/Applications/Nothing.app/Contents/PlugIns/X.appex"), kDerivedDataCopy + "/",
                                    world + kDerivedDataCopy}) {
        const Outcome refused = tessamir({"unregister", path, "--yes"});
        EXPECT_EQ(refused.status, 2) << path;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "tessamir: no registered Quick Look preview extension is at " + path +
                                   " (\"tessamir list\" shows every registered path)\n");
    }
    for (const auto& [tool, args] : toolRuns()) EXPECT_EQ(args.front(), "-m") << tool;
    EXPECT_EQ(tessamir({"unregister"}).status, 2);
}

TEST_F(RepairWorld, AFailedUnregisterChangesNothingAndKeepsTheEarlierRepairUndoable) {
    ASSERT_EQ(tessamir({"use", kPeek}).status, 0);
    const std::string listedBefore = tessamir({"list"}).out;
    fault({"-r", kDerivedDataCopy}, 5, "pluginkit: permission denied\n");

    const Outcome failed = tessamir({"unregister", kDerivedDataCopy, "--yes"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "Couldn't remove the registration of " + kDerivedDataCopy + ": pluginkit: permission denied\n");
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);

    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.out,
              "Undid: Use Peek (" + kPeek + ").\nRestored the election of 1 extension(s):\n  " + kPeek + " ignored\n");
}

TEST_F(RepairWorld, UndoOfARegistrationWhoseCopyIsGoneNamesBothPartsItCouldNotRestore) {
    ASSERT_EQ(tessamir({"unregister", kDerivedDataCopy, "--yes"}).status, 0);
    fs::rename(world + kDerivedDataCopy, world + kDerivedDataCopy + ".trashed");

    const Outcome partial = tessamir({"undo"});
    EXPECT_EQ(partial.status, 1);
    EXPECT_EQ(partial.err, "The registration of " + kDerivedDataCopy + " could not be added back (pluginkit: cannot add " +
                               kDerivedDataCopy + ": no plug-in bundle there).\n" + kFountainKit +
                               " is no longer registered, so its election was not restored.\n");
    EXPECT_EQ(partial.out, "Undid: Remove the registration of " + kDerivedDataCopy +
                               ".\nRestored the election of 0 extension(s).\n");
    EXPECT_EQ(tessamir({"list"}).out.find(kFountainKit), std::string::npos);
    // What was left cannot be restored by a later undo either: it is gone.
    EXPECT_EQ(tessamir({"undo"}).err, "Nothing to undo.\n");
}

TEST_F(RepairWorld, SettingsAreNotAvailableHere) {
    const Outcome outcome = tessamir({"settings"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(outcome.err.empty());
}

}  // namespace
}  // namespace tessamir
