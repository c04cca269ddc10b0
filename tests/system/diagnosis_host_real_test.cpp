// The real diagnosis host: bundle files under a system root, and file types from the
// root's catalog, on real files and on the demo world.
#include "system/host/DiagnosisHostReal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/ContentTypes.h"
#include "system/host/PlugInKitExecutor.h"
#include "system/process/ProcessRunner.h"
#include "tests/support/ScriptFake.h"
#include "tests/support/TempDir.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

using testing::TempDir;
using Status = FileBytes::Status;
using Strings = std::vector<std::string>;

class NoProbe final : public ActiveHandlerProbing {
public:
    ActiveHandlerProbeResult probe(const std::string&, const std::vector<QLExtensionRecord>&, const Cancellation&) override {
        return {{}, {}, true};
    }
};

TEST(RealBundleFiles, ReadsUnderTheRootAndTellsMissingFromUnreadable) {
    TempDir root;
    root.write("Applications/A.appex/Contents/Info.plist", "bytes");
    root.write("Applications/Empty.appex/Contents/Info.plist", "");
    std::filesystem::create_directories(root.file("Applications/Folder.appex/Contents/Info.plist"));
    root.write("Applications/AFile.appex", "not a folder");
    ::symlink(root.file("nowhere").c_str(), root.file("Applications/Dangling.plist").c_str());
    ASSERT_EQ(::mkfifo(root.file("Applications/Fifo.plist").c_str(), 0600), 0);
    const std::string huge = root.write("Applications/Huge.plist", "");
    ASSERT_EQ(::truncate(huge.c_str(), 100 * 1024 * 1024), 0);  // sparse: refused before reading

    const auto files = realBundleFiles(SystemRoot(root.path()));
    const struct {
        std::string path;
        FileBytes expected;
    } cases[] = {
        {"/Applications/A.appex/Contents/Info.plist", {Status::read, "bytes"}},
        {"/Applications/Empty.appex/Contents/Info.plist", {Status::read, ""}},
        {"/Applications/Folder.appex/Contents/Info.plist", {Status::unreadable, ""}},
        {"/Applications/AFile.appex/Contents/Info.plist", {Status::missing, ""}},
        {"/Applications/Dangling.plist", {Status::missing, ""}},
        {"/Applications/Fifo.plist", {Status::unreadable, ""}},
        {"/Applications/Huge.plist", {Status::unreadable, ""}},
        {"/Applications/Missing.appex/Contents/Info.plist", {Status::missing, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(files->read(c.path, 8 * 1024 * 1024), c.expected) << c.path;
    EXPECT_EQ(files->read("/Applications/A.appex/Contents/Info.plist", 4), (FileBytes{Status::unreadable, ""}));
}

// What the engine makes of the real answers: a folder or FIFO where Contents/Info.plist
// belongs is no reason to read the flat Info.plist.
TEST(RealBundleFiles, OnlyAMissingContentsInfoPlistFallsBackToTheFlatOne) {
    TempDir root;
    const std::string flat =
        "<plist><dict><key>NSExtension</key><dict><key>NSExtensionAttributes</key><dict>"
        "<key>QLSupportedContentTypes</key><array><string>from.flat</string></array></dict></dict></dict></plist>";
    for (const char* bundle : {"Flat", "Folder", "Fifo", "FileAsContents"}) root.write(std::string(bundle) + ".appex/Info.plist", flat);
    std::filesystem::create_directories(root.file("Folder.appex/Contents/Info.plist"));
    std::filesystem::create_directories(root.file("Fifo.appex/Contents"));
    ASSERT_EQ(::mkfifo(root.file("Fifo.appex/Contents/Info.plist").c_str(), 0600), 0);
    root.write("FileAsContents.appex/Contents", "a file where a folder belongs");
    const auto files = realBundleFiles(SystemRoot(root.path()));
    EXPECT_EQ(supportedContentTypes(*files, "/Flat.appex"), Strings{"from.flat"});
    EXPECT_EQ(supportedContentTypes(*files, "/Folder.appex"), Strings{});
    EXPECT_EQ(supportedContentTypes(*files, "/Fifo.appex"), Strings{});
    EXPECT_EQ(supportedContentTypes(*files, "/FileAsContents.appex"), Strings{"from.flat"});
}

// A stand-in pluginkit whose output has one Latin-1 byte in one bundle's path.
TEST(RealListing, OneInvalidByteCostsOnlyItsOwnCharacter) {
    TempDir root;
    root.write("Applications/Good.app/Contents/PlugIns/P.appex/Contents/Info.plist",
               "<plist><dict><key>NSExtension</key><dict><key>NSExtensionAttributes</key><dict>"
               "<key>QLSupportedContentTypes</key><array><string>public.plain-text</string></array></dict></dict>"
               "</dict></plist>");
    testing::writeScript(
        root.file("usr/bin/pluginkit"),
        "printf '+    com.good.p(1)\\tU\\tD\\t/Applications/Good.app/Contents/PlugIns/P.appex\\n'\n"
        "printf -- '-    com.latin.p(2)\\tU\\tD\\t/Applications/Caf\\351.app/Contents/PlugIns/P.appex\\n'\n");
    const std::string file = root.write("notes.txt", "x");
    const SystemRoot r(root.path());
    const QLDiagnosisReport report =
        diagnoseNow(file, realDiagnosisHost(r, std::make_shared<RealPlugInKitExecutor>(r), std::make_shared<NoProbe>()));
    ASSERT_FALSE(report.fetchError) << *report.fetchError;
    ASSERT_EQ(report.records.size(), 2u) << report.rawPluginkit;
    EXPECT_EQ(report.records[1].path, "/Applications/Caf\uFFFD.app/Contents/PlugIns/P.appex");
    EXPECT_NE(report.rawPluginkit.find("Caf\uFFFD.app"), std::string::npos);
    ASSERT_EQ(report.claimants.size(), 1u);
    EXPECT_EQ(report.claimants[0].record.bundleID, "com.good.p");
}

class DemoWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = std::make_unique<testing::BuiltWorld>(testing::kDemoWorld);
        ASSERT_TRUE(world->ok()) << world->buildResult().err;
    }
    static void TearDownTestSuite() { world.reset(); }

    static SystemRoot root() { return SystemRoot(world->root()); }
    static std::string sample(const std::string& name) { return testing::demoDocument(*world, name); }
    static QLDiagnosisReport diagnose(const std::string& file) {
        const SystemRoot r = root();
        return diagnoseNow(file, realDiagnosisHost(r, std::make_shared<RealPlugInKitExecutor>(r), std::make_shared<NoProbe>()));
    }

    static std::unique_ptr<testing::BuiltWorld> world;
};
std::unique_ptr<testing::BuiltWorld> DemoWorld::world;

TEST_F(DemoWorld, ATextBundleIsTypedAsItsPackageAndFindsItsClaimant) {
    const QLDiagnosisReport report = diagnose(sample("draft.textbundle"));
    ASSERT_FALSE(report.fetchError) << *report.fetchError;
    ASSERT_FALSE(report.typeTree.empty());
    EXPECT_EQ(report.typeTree.front(), "org.textbundle.package");
    EXPECT_NE(std::find(report.typeTree.begin(), report.typeTree.end(), "com.apple.package"), report.typeTree.end());
    ASSERT_EQ(report.claimants.size(), 1u);
    EXPECT_EQ(report.claimants[0].record.bundleID, "com.quoteunquoteapps.highland2.qlplugin");
    EXPECT_EQ(report.claimants[0].matchedUTIs, Strings{"org.textbundle.package"});
}

TEST_F(DemoWorld, AnOrdinaryFolderStaysAFolderAndAFileFindsTheDeclaredTypes) {
    const QLDiagnosisReport folder = diagnose(sample(""));
    ASSERT_FALSE(folder.typeTree.empty());
    EXPECT_EQ(folder.typeTree.front(), "public.folder");
    EXPECT_TRUE(folder.claimants.empty());

    const QLDiagnosisReport notes = diagnose(sample("notes.md"));
    ASSERT_FALSE(notes.typeTree.empty());
    EXPECT_EQ(notes.typeTree.front(), "net.daringfireball.markdown");
    Strings ids;
    for (const QLClaimant& claimant : notes.claimants) ids.push_back(claimant.record.bundleID);
    EXPECT_NE(std::find(ids.begin(), ids.end(), "com.quoteunquoteapps.highland2.qlplugin"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "app.inkwell.Inkwell.QuickLook"), ids.end());
}

TEST_F(DemoWorld, TheFlaggedSystemExtensionIsReadWithoutItsFlags) {
    const SystemRoot r = root();
    const QLDiagnosisReport report =
        diagnoseNow(std::nullopt, realDiagnosisHost(r, std::make_shared<RealPlugInKitExecutor>(r), std::make_shared<NoProbe>()));
    EXPECT_NE(report.rawPluginkit.find("\n  H. com.apple.InternalFiltersXPC(2.0)\t"), std::string::npos) << report.rawPluginkit;
    const auto flagged = std::find_if(report.records.begin(), report.records.end(),
                                      [](const QLExtensionRecord& record) { return record.bundleID == "com.apple.InternalFiltersXPC"; });
    ASSERT_NE(flagged, report.records.end());
    EXPECT_EQ(flagged->state, QLRegistrationState::unmarked);
    EXPECT_EQ(flagged->version, "2.0");
    EXPECT_TRUE(flagged->path && flagged->path->starts_with("/System/Library/")) << flagged->path.value_or("");
    for (const QLExtensionRecord& record : report.records) EXPECT_EQ(record.bundleID.find(' '), std::string::npos);
}

}  // namespace
}  // namespace tessamir
