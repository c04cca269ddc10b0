// Confirmation at a terminal, in-process: the answer decides, and nothing changes without one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "FakePlugInKit.h"
#include "cli/Commands.h"
#include "system/repair/RepairSnapshot.h"
#include "tests/support/TempDir.h"
#include "tests/system/RecordingRepairTools.h"
#include "platform/UserDefaultsFile.h"

namespace tessamir::cli {
namespace {

class Confirmation : public ::testing::Test {
protected:
    void SetUp() override {
        fake = std::make_shared<testing::FakePlugInKit>();
        tools = std::make_shared<testing::RecordingRepairTools>();
        fake->listing = std::string("+    com.quoteunquoteapps.highland2.qlplugin(2)\tU\tD\t/Applications/H.app\n");
        defaults = std::make_shared<UserDefaultsFile>(dir + "/defaults.plist");
    }
    int ignoreWith(const std::string& answer, bool interactive, std::vector<std::string> words) {
        std::istringstream in(answer);
        Console console{out, err, &in, interactive};
        Services services = testing::withFakes(hostServices(SystemRoot(dir)), fake, tools, defaults);
        return runCommand("ignore", words, services, console);
    }

    const testing::TempDir folder;
    const std::string dir = folder.path();
    std::shared_ptr<testing::FakePlugInKit> fake;
    std::shared_ptr<testing::RecordingRepairTools> tools;
    std::shared_ptr<UserDefaults> defaults;
    std::ostringstream out, err;
    const std::string id = "com.quoteunquoteapps.highland2.qlplugin";
};

TEST_F(Confirmation, YesAtTheTerminalApplies) {
    EXPECT_EQ(ignoreWith("y\n", true, {id}), kSuccess);
    EXPECT_EQ(tools->commands, (std::vector<testing::ToolCommand>{testing::ignoreCommand(id), testing::kKillallCommand,
                                                                  testing::kCacheResetCommand}));
    EXPECT_NE(out.str().find("Confirm? [y/N] "), std::string::npos);
    EXPECT_TRUE(loadLastSnapshot(*defaults).has_value());
}

TEST_F(Confirmation, AnythingElseDeclines) {
    for (const char* answer : {"n\n", "\n", "", "yes please\n", "Y es\n"}) {
        EXPECT_EQ(ignoreWith(answer, true, {id}), kFailure) << answer;
        EXPECT_TRUE(tools->commands.empty()) << answer;
    }
    EXPECT_NE(err.str().find("Nothing changed."), std::string::npos);
    EXPECT_FALSE(loadLastSnapshot(*defaults).has_value());
}

TEST_F(Confirmation, WithoutATerminalOnlyYesFlagApplies) {
    EXPECT_EQ(ignoreWith("y\n", false, {id}), kUsage);
    EXPECT_TRUE(tools->commands.empty());
    EXPECT_EQ(ignoreWith("", false, {id, "--yes"}), kSuccess);
    EXPECT_EQ(tools->commands.front(), testing::ignoreCommand(id));
}

TEST_F(Confirmation, TheMessageCarriesTheSideEffectNoteAfterABlankLine) {
    ignoreWith("n\n", true, {id});
    EXPECT_TRUE(out.str().starts_with("Ignore " + id + "?\n\nQuick Look previews will no longer use " + id +
                                      " for any file type it supports.\n\nHighland's Quick Look plugin"))
        << out.str();
}

TEST_F(Confirmation, AnIdentifierStartingWithADashAfterTheEndOfFlags) {
    fake->listing = std::string("+    -odd.id(1)\tU\tD\t/Applications/O.app\n");
    EXPECT_EQ(ignoreWith("", false, {"--yes", "--", "-odd.id"}), kSuccess);
    EXPECT_EQ(tools->commands.front(), testing::ignoreCommand("-odd.id"));
}

// Removing a registration is confirmed the same way, and a path listed with control
// characters is shown escaped but passed to the tool exactly.
TEST_F(Confirmation, UnregisterAsksAtTheTerminalToo) {
    const std::string path = "/Users/me/Downloads/H.app/Contents/PlugIns/H\x1b[2J.appex";
    fake->listing = std::string("+    ") + id + "(2)\tU\tD\t" + path + "\n";
    const auto unregisterWith = [&](const std::string& answer, bool interactive, std::vector<std::string> words) {
        std::istringstream in(answer);
        Console console{out, err, &in, interactive};
        Services services = testing::withFakes(hostServices(SystemRoot(dir)), fake, tools, defaults);
        return runCommand("unregister", words, services, console);
    };
    EXPECT_EQ(unregisterWith("n\n", true, {path}), kFailure);
    EXPECT_TRUE(tools->commands.empty());
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
    EXPECT_NE(out.str().find("H\\x1B[2J.appex"), std::string::npos) << out.str();
    EXPECT_EQ(unregisterWith("y\n", true, {path}), kSuccess);
    EXPECT_EQ(tools->commands, (std::vector<testing::ToolCommand>{testing::removeRegistrationCommand(path),
                                                                  testing::kKillallCommand, testing::kCacheResetCommand}));
    EXPECT_EQ(loadLastSnapshot(*defaults)->registrations, std::vector<std::string>{path});
}

// The system's own extensions are refused before any tool runs, whatever the answer.
TEST_F(Confirmation, UnregisterRefusesMacOSsOwnExtensions) {
    for (const std::string path : {"/System/Library/Frameworks/Quartz.framework/Versions/A/Frameworks/QuickLookUI.framework/"
                                   "Versions/A/PlugIns/InternalFiltersXPC.appex",
                                   "/Library/Apple/System/Library/PlugIns/X.appex", "/system/library/PlugIns/Y.appex"}) {
        SCOPED_TRACE(path);
        fake->listing = std::string("+    com.apple.x(1)\tU\tD\t") + path + "\n";
        fake->listings = 0;
        err.str("");
        std::istringstream in("y\n");
        Console console{out, err, &in, true};
        Services services = testing::withFakes(hostServices(SystemRoot(dir)), fake, tools, defaults);
        EXPECT_EQ(runCommand("unregister", {path, "--yes"}, services, console), kUsage);
        EXPECT_EQ(err.str(), "tessamir: " + path + " belongs to macOS and is not removed.\n");
        EXPECT_EQ(fake->listings, 0);
        EXPECT_TRUE(tools->commands.empty());
        EXPECT_FALSE(loadLastSnapshot(*defaults).has_value());
    }
}

// The app's current copy in /Applications: a warning, and only --yes removes it.
TEST_F(Confirmation, UnregisterOfTheCurrentCopyNeedsYesEvenAtATerminal) {
    const std::string path = "/Applications/H.app/Contents/PlugIns/H.appex";
    fake->listing = std::string("+    ") + id + "(2)\tU\tD\t" + path + "\n";
    const auto unregisterWith = [&](const std::string& answer, std::vector<std::string> words) {
        std::istringstream in(answer);
        Console console{out, err, &in, true};
        Services services = testing::withFakes(hostServices(SystemRoot(dir)), fake, tools, defaults);
        return runCommand("unregister", words, services, console);
    };
    EXPECT_EQ(unregisterWith("y\n", {path}), kUsage);
    EXPECT_TRUE(tools->commands.empty());
    EXPECT_EQ(out.str().find("Confirm?"), std::string::npos);
    EXPECT_TRUE(err.str().starts_with("Warning: " + path + " is in /Applications, so it is the app's current copy"))
        << err.str();
    EXPECT_NE(err.str().find("run it again with --yes"), std::string::npos) << err.str();
    EXPECT_EQ(unregisterWith("", {path, "--yes"}), kSuccess);
    EXPECT_EQ(tools->commands.front(), testing::removeRegistrationCommand(path));
}

}  // namespace
}  // namespace tessamir::cli
