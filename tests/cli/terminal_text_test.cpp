// Names and paths reach a terminal with their control characters escaped; JSON keeps them.
#include "cli/TerminalText.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "FakePlugInKit.h"
#include "cli/Commands.h"
#include "engine/text/VisibleText.h"
#include "platform/InvisibleCharacters.h"
#include "platform/Utf8.h"
#include "engine/text/ReportText.h"
#include "tests/support/TempDir.h"
#include "tests/system/RecordingRepairTools.h"
#include "platform/UserDefaultsFile.h"

namespace tessamir::cli {
namespace {

TEST(TerminalText, EscapesEveryControlCharacterAndByteThatIsNotText) {
    const struct {
        std::string text, escaped, keepingLayout;
    } cases[] = {
        {"com.example.plain", "com.example.plain", "com.example.plain"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\tc\\rd"},
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07", "\\x1B]0;title\\x07"},
        {std::string("nul\0in", 6), "nul\\x00in", "nul\\x00in"},
        {"del\x7f", "del\\x7F", "del\\x7F"},
        {"csi\xC2\x9B" "2J", "csi\\u009B2J", "csi\\u009B2J"},  // C1 control U+009B
        {"lone\x9b", "lone\\x9B", "lone\\x9B"},               // not UTF-8
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x84", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x84",
         "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x84"},        // text stays as it is
        {"back\\slash", "back\\slash", "back\\slash"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalText(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(terminalLines(c.text), c.keepingLayout) << c.escaped;
    }
}

// Every bidirectional control is escaped by its code point; its neighbours in the same blocks
// are text and stay.
TEST(TerminalText, EscapesBidirectionalControlsByTheirCodePoint) {
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"org.\u202Aa", "org.\\u202Aa"},  {"org.\u202Bb", "org.\\u202Bb"}, {"org.\u202Cc", "org.\\u202Cc"},
        {"org.\u202Dd", "org.\\u202Dd"},  {"org.\u202Eevil", "org.\\u202Eevil"},
        {"\u2066x\u2069", "\\u2066x\\u2069"}, {"\u2067\u2068", "\\u2067\\u2068"},
        {"a\u200Eb\u200Fc", "a\\u200Eb\\u200Fc"}, {"ar\u061Cb", "ar\\u061Cb"},
        {"keep\u202F\u2065\u206A\u061B\u200A", "keep\u202F\u2065\u206A\u061B\u200A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalText(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(terminalLines(c.text), c.escaped) << c.escaped;
    }
}

// One set of invisible characters, and one way of showing them, for the terminal and the window.
TEST(TerminalText, TheTerminalAndTheWindowShowTheSameEscapes) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"a\x1b]0;owned\x07" "b", "a\\x1B]0;owned\\x07b"},
        {"c0\x01\x1f del\x7f", "c0\\x01\\x1F del\\x7F"},
        {"nel\u0085 c1\u009f", "nel\\u0085 c1\\u009F"},
        {"line\u2028sep para\u2029sep", "line\\u2028sep para\\u2029sep"},
        {"\uFEFFbom zero\u200Bwidth", "\\uFEFFbom zero\\u200Bwidth"},
        {"zw\u200Cnj\u200Dj\u2060wj", "zw\\u200Cnj\\u200Dj\\u2060wj"},
        {"org.\u202Eevil \u2066iso", "org.\\u202Eevil \\u2066iso"},
        {"cr\r", "cr\\r"},
        {"bad\xff", "bad\\xFF"},
        {"caf\u00e9 \u00a0nbsp \u4e2d", "caf\u00e9 \u00a0nbsp \u4e2d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalText(c.text), c.shown) << c.shown;
        EXPECT_EQ(visibleText(c.text), c.shown) << c.shown;
    }
    for (char32_t cp = 1; cp < 0x110000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (isInvisibleCharacter(cp)) {
            std::string text;
            utf8::append(text, cp);
            EXPECT_NE(terminalText(text), text) << std::hex << unsigned(cp);
            // The window keeps a text's own lines and columns.
            if (cp != '\n' && cp != '\t') {
                EXPECT_NE(visibleText(text), text) << std::hex << unsigned(cp);
            }
        }
    }
}

// Usage errors carry what the user typed: shown escaped too.
TEST(TerminalText, UsageErrorsShowWhatWasTypedEscaped) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"\x1b]0;owned\x07"}, {"list", "--\x1b[2J"}, {"--\u2028x"}, {"report", "--x\u202E"}}) {
        std::ostringstream out, err;
        Console console{out, err};
        EXPECT_EQ(runTessamir(words, console), kUsage);
        for (const char raw : {'\x1b', '\x07'}) EXPECT_EQ(err.str().find(raw), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("\u2028"), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("\u202E"), std::string::npos) << err.str();
        EXPECT_TRUE(err.str().starts_with("tessamir: ")) << err.str();
    }
}

// Every text the report quotes is escaped as it is written, in its own way: names, paths,
// types and the verdict lose their layout, the listing and a failure keep theirs.
TEST(TerminalReport, EscapesEveryQuotedTextAsItIsWritten) {
    QLDiagnosisReport report;
    report.fileURL = "/Users/me/a\x1b[2J.md";
    report.typeTree = {"net.daringfireball\tmarkdown", "public.plain-text"};
    report.verdict = "Two claim it.\nOne serves \xE2\x80\xAE""it.";
    QLExtensionRecord record{"com.evil\x07.id", QLRegistrationState::enabled, "1\x1b[m", "/Applications/E\x9b.appex"};
    report.claimants = {QLClaimant{record, {"public.plain-text"}, {"public.plain-text", "x\ny"}}};
    report.activeHandler = ActiveHandlerProbeResult{{"com.evil\x07.id", "b\rc"}, {}, true};
    report.fetchError = "pluginkit:\tdenied\n\x1b[1mbold";

    std::ostringstream written;
    writeReportText(written, report, terminalReportEscapes());
    EXPECT_EQ(written.str(),
              "Tessamir Diagnostic Report\n====================================\n"
              "File: /Users/me/a\\x1B[2J.md\n"
              "Type tree: net.daringfireball\\tmarkdown -> public.plain-text\n\n"
              "Verdict:\nTwo claim it.\\nOne serves \\u202Eit.\n\n"
              "Claimants:\n"
              "  [+] com.evil\\x07.id (1\\x1B[m)\n"
              "      path: /Applications/E\\x9B.appex\n"
              "      other types: public.plain-text, x\\ny\n\n"
              "Active handler probe:\n  Serving preview: com.evil\\x07.id, b\\rc\n\n"
              "Raw pluginkit output:\n(fetch failed: pluginkit:\tdenied\n\\x1B[1mbold)");
}

// A listing far larger than one piece of the stream comes out escaped whole, with nothing
// lost or doubled where the pieces meet.
TEST(TerminalReport, ALargeListingIsEscapedWholeAcrossThePiecesOfTheStream) {
    std::string listing;
    for (int i = 0; i < 20000; ++i)
        listing += "+    com.v" + std::to_string(i) + (i % 7 ? "" : "\x1b[m") + "(1)\tU\t2026\t/Applications/\xC3\xA9.appex\n";
    QLDiagnosisReport report;
    report.rawPluginkit = listing;
    std::ostringstream written;
    writeReportText(written, report, terminalReportEscapes());
    const std::string head = "Raw pluginkit output:\n";
    const std::string text = written.str();
    ASSERT_NE(text.find(head), std::string::npos);
    listing.pop_back();  // the report trims the listing's last line feed
    EXPECT_EQ(text.substr(text.find(head) + head.size()), terminalLines(listing));
}

const std::string kHostileID = "com.evil\x1b]0;owned\x07.id";
const std::string kShownID = "com.evil\\x1B]0;owned\\x07.id";
const std::string kHostilePath = "/Applications/E\x1b[2J.app/Contents/PlugIns/E.appex";
const std::string kShownPath = "/Applications/E\\x1B[2J.app/Contents/PlugIns/E.appex";
const std::string kHostileApp = "E\x1b[2J";  // the app's folder name, there being no Info.plist
const std::string kShownApp = "E\\x1B[2J";

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        fake->listing = "+    " + kHostileID + "(1\x1b[m)\tU\t2026-01-01 00:00:00 +0000\t" + kHostilePath + "\n";
    }
    int run(const std::string& command, std::vector<std::string> words) {
        out.str("");
        err.str("");
        Console console{out, err};
        Services services = testing::withFakes(hostServices(SystemRoot(dir.path())), fake, tools, defaults);
        return runCommand(command, words, services, console);
    }

    testing::TempDir dir;
    std::shared_ptr<testing::FakePlugInKit> fake = std::make_shared<testing::FakePlugInKit>();
    std::shared_ptr<testing::RecordingRepairTools> tools = std::make_shared<testing::RecordingRepairTools>();
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaultsFile>(dir.file("defaults.plist"));
    std::ostringstream out, err;
};

TEST_F(HostileNames, ListAndReportEscapeThemAndJsonKeepsThem) {
    ASSERT_EQ(run("list", {}), kSuccess);
    EXPECT_EQ(out.str(), "+ " + kShownID + " (" + kShownApp + ") (1\\x1B[m)  " + kShownPath + "\n");

    ASSERT_EQ(run("report", {}), kSuccess);
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
    EXPECT_NE(out.str().find(kShownID), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\t" + kShownPath), std::string::npos) << out.str();  // the raw output keeps its tabs

    ASSERT_EQ(run("list", {"--json"}), kSuccess);
    const auto json = nlohmann::json::parse(out.str());
    EXPECT_EQ(json[0]["bundleID"], kHostileID);
    EXPECT_EQ(json[0]["path"], kHostilePath);
    EXPECT_EQ(json[0]["appName"], kHostileApp);
}

TEST_F(HostileNames, ReorderingControlsAreEscapedInTheListAndKeptInJson) {
    const std::string id = "org.\u202Eevil\u2066.id";
    fake->listing = "+    " + id + "(1)\t\t2026-01-01 00:00:00 +0000\t/Applications/\u202Bx.appex\n";
    ASSERT_EQ(run("list", {}), kSuccess);
    EXPECT_EQ(out.str(), "+ org.\\u202Eevil\\u2066.id (1)  /Applications/\\u202Bx.appex\n");
    ASSERT_EQ(run("list", {"--json"}), kSuccess);
    const auto json = nlohmann::json::parse(out.str());
    EXPECT_EQ(json[0]["bundleID"], id);
    EXPECT_EQ(json[0]["path"], "/Applications/\u202Bx.appex");
}

TEST_F(HostileNames, RepairMessagesEscapeThem) {
    ASSERT_EQ(run("default", {kHostileID}), kSuccess);
    EXPECT_EQ(out.str(), kShownID + " set back to its default. Run \"tessamir undo\" to undo it.\n");
    EXPECT_EQ(tools->commands.front(), testing::electionCommand("default", kHostileID));  // the tool gets the name itself
    ASSERT_EQ(run("use", {kHostileID}), kSuccess);  // already so
    EXPECT_EQ(out.str(), kShownID + " is already used; nothing to change.\n");

    // A stored name that no bundle identifier could be never reaches the tool.
    ASSERT_EQ(run("undo", {}), kFailure);
    EXPECT_EQ(out.str(), "Undid: Set " + kShownApp + " (" + kShownID +
                             ") to its default.\nRestored the election of 0 extension(s).\n");
    EXPECT_EQ(err.str(), kShownID + " is not a bundle identifier, so its election was not restored.\n");

    tools->failElection(2, Error{"RepairApplicator", 1, "pluginkit: no plug-in '" + kHostileID + "'\n"});
    EXPECT_EQ(run("ignore", {kHostileID, "--yes"}), kFailure);
    EXPECT_EQ(out.str(), "Ignore " + kShownID + "?\n\nQuick Look previews will no longer use " + kShownID +
                             " for any file type it supports.\n");
    EXPECT_EQ(err.str(), "Couldn't update " + kShownID + ": pluginkit: no plug-in '" + kShownID + "'\n");

    EXPECT_EQ(run("use", {"com.unknown\x1b[2J"}), kUsage);
    EXPECT_EQ(err.str(), "tessamir: no registered Quick Look preview extension is called com.unknown\\x1B[2J\n");
}

// What the front end's finish saw: the status and how much output was written by then.
int finishedWith = -1;
std::size_t writtenWhenFinished = 0;
std::ostringstream* finishedOutput = nullptr;
void recordFinish(int status) {
    finishedWith = status;
    writtenWhenFinished = finishedOutput->str().size();
}

// The commands that hold a whole inventory end through the front end's finish, with their
// output already written, so that it may end the process without freeing it all.
TEST_F(HostileNames, ReadingCommandsEndThroughTheFinishOnceTheirOutputIsWritten) {
    for (const char* command : {"list", "report"}) {
        std::ostringstream written, errors;
        Console console{written, errors};
        console.finish = recordFinish;
        finishedOutput = &written;
        finishedWith = -1;
        Services services = testing::withFakes(hostServices(SystemRoot(dir.path())), fake, tools, defaults);
        EXPECT_EQ(runCommand(command, {}, services, console), kSuccess) << command;
        EXPECT_EQ(finishedWith, kSuccess) << command;
        EXPECT_GT(writtenWhenFinished, 0u) << command;
        EXPECT_EQ(writtenWhenFinished, written.str().size()) << command;
    }
    finishedWith = -1;
    std::ostringstream written, errors;
    Console console{written, errors};
    console.finish = recordFinish;
    Services services = testing::withFakes(hostServices(SystemRoot(dir.path())), fake, tools, defaults);
    EXPECT_EQ(runCommand("report", {"--bogus"}, services, console), kUsage);
    EXPECT_EQ(finishedWith, -1);
}

// The listing's line breaks at either end go before its controls are escaped, whatever
// their kind; the ones inside are escaped or kept as they always are.
TEST_F(HostileNames, ReportTrimsTheListingsLineBreaksBeforeEscaping) {
    const struct {
        std::string listing, shown;
    } cases[] = {
        {"+ a.b(1)\r\n", "+ a.b(1)"},
        {"\r\n+ a.b(1)\r\n- c.d(2)\r\n", "+ a.b(1)\\r\n- c.d(2)"},
        {"\xC2\x85+ a.b(1)\xC2\x85", "+ a.b(1)"},
        {"\xE2\x80\xA8\xE2\x80\xA9+ a.b(1)\n\xE2\x80\xA9\xE2\x80\xA8", "+ a.b(1)"},
        {"\v\f+ a.b(1)\f\v", "+ a.b(1)"},
        {"\r\r\n\n", ""},  // line breaks only: an empty last line, not "(empty)"
        {"+ a.b(1)\xC2\x85\x1b\n", "+ a.b(1)\\u0085\\x1B"},  // a control ends the trimmed part
        {" \t+ a.b(1)\t \r\n", " \t+ a.b(1)\t "},
    };
    for (const auto& c : cases) {
        fake->listing = c.listing;
        ASSERT_EQ(run("report", {}), kSuccess);
        const std::string& text = out.str();
        const std::string head = "Raw pluginkit output:\n";
        const std::size_t at = text.rfind(head);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at + head.size()), c.shown + "\n") << c.shown;
    }
    fake->listing = std::string();
    ASSERT_EQ(run("report", {}), kSuccess);
    EXPECT_TRUE(out.str().ends_with("Raw pluginkit output:\n(empty)\n")) << out.str();
}

}  // namespace
}  // namespace tessamir::cli
