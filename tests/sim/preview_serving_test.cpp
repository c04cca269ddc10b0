// qlmanage -p starts the extension the host would choose, and nothing of the world outlives it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/sim/PreviewTestSupport.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using namespace tessamir::simtest;
using nlohmann::json;

constexpr const char* kMarkdown = "net.daringfireball.markdown";

// One extension of a test world; each lives in its own app unless appPath says otherwise.
struct Ext {
    std::string name{};
    std::vector<std::string> types{};
    std::string election{};  // "", "use" or "ignore"
    std::string version = "1.0";
    std::string bundleID{};  // default com.example.<name>.preview
    std::string appPath{};   // default /Applications/<name>.app
    std::string point{};     // default the preview extension point
    bool flat = false;
    bool binary = false;
    std::string plistText{};  // replaces the generated Info.plist when set
    std::string registeredAt{};  // default: derived from the registration order

    std::string id() const { return bundleID.empty() ? "com.example." + name + ".preview" : bundleID; }
    std::string app() const { return appPath.empty() ? "/Applications/" + name + ".app" : appPath; }
    std::string bundle() const { return app() + "/Contents/PlugIns/" + name + ".appex"; }
    std::string executable() const { return bundle() + (flat ? "/" : "/Contents/MacOS/") + name; }
};

// Files every test world holds, as seen from the world root.
constexpr const char* kNotes = "/Users/t/notes.md";
constexpr const char* kPhoto = "/Users/t/photo.png";
constexpr const char* kScript = "/Users/t/script.py";
constexpr const char* kBlob = "/Users/t/blob.xyz";
constexpr const char* kFolder = "/Users/t/Folder";
constexpr const char* kGone = "/Users/t/gone.md";

std::string describe(const std::vector<Ext>& exts) {
    json apps = json::array();
    // Markdown is not a system type; an app without extensions declares it.
    apps.push_back({{"path", "/Applications/Types.app"},
                    {"bundleID", "com.example.types"},
                    {"exportedTypes", {{{"identifier", kMarkdown}, {"conformsTo", {"public.plain-text"}}, {"extensions", {"md"}}}}}});
    json elections = json::object();
    json files = json::array();
    for (const std::string& path : std::vector<std::string>{kNotes, kPhoto, kScript, kBlob, std::string(kFolder) + "/inner.txt"})
        files.push_back({{"path", path}, {"text", "sample\n"}});
    for (const Ext& e : exts) {
        json ext = {{"name", e.name}, {"bundleID", e.id()}, {"version", e.version}, {"contentTypes", e.types}};
        if (!e.point.empty()) ext["extensionPoint"] = e.point;
        if (e.flat) ext["layout"] = "flat";
        if (e.binary) ext["plistFormat"] = "binary";
        if (!e.registeredAt.empty()) ext["registeredAt"] = e.registeredAt;
        apps.push_back({{"path", e.app()}, {"bundleID", "com.example." + e.name}, {"version", e.version}, {"extensions", {ext}}});
        if (!e.election.empty()) elections[e.id()] = e.election;
        if (!e.plistText.empty())
            files.push_back({{"path", e.bundle() + (e.flat ? "/Info.plist" : "/Contents/Info.plist")}, {"text", e.plistText}});
    }
    return json{{"apps", apps}, {"elections", elections}, {"files", files}}.dump();
}

// The bundle paths (as seen from the world root) of the extension processes running in it.
std::vector<std::string> servedBundles(const World& world, const std::vector<Ext>& exts) {
    std::vector<std::string> served;
    for (const ExtensionProcessLine& line : extensionProcesses(world.root())) {
        std::string bundle = "(unknown) " + line.command;
        for (const Ext& e : exts) {
            if (line.command == world.path(e.executable())) bundle = e.bundle();
        }
        served.push_back(bundle);
    }
    return served;
}

std::vector<std::string> bundlesOf(const std::vector<Ext>& exts, const std::string& name) {
    for (const Ext& e : exts) {
        if (e.name == name) return {e.bundle()};
    }
    return {};
}

struct ServingCase {
    const char* what;
    std::vector<Ext> exts;
    std::string file;    // as seen from the world root
    std::string served;  // the serving Ext's name, "" for nothing
};

constexpr const char* kXmlWithoutExecutable = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.Nameless.preview</string>
  <key>NSExtension</key><dict>
    <key>NSExtensionPointIdentifier</key><string>com.apple.quicklook.preview</string>
    <key>NSExtensionAttributes</key><dict>
      <key>QLSupportedContentTypes</key><array><string>net.daringfireball.markdown</string></array>
    </dict>
  </dict>
</dict></plist>
)";

constexpr const char* kXmlWithMixedTypes = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleExecutable</key><string>Mixed</string>
  <key>NSExtension</key><dict>
    <key>NSExtensionAttributes</key><dict>
      <key>QLSupportedContentTypes</key><array><string>net.daringfireball.markdown</string><integer>1</integer></array>
    </dict>
  </dict>
</dict></plist>
)";

const ServingCase kServingCases[] = {
    {"the most specific match wins over an elected, less specific one",
     {{.name = "Plain", .types = {"public.plain-text"}, .election = "use"}, {.name = "Mark", .types = {kMarkdown}}},
     kNotes, "Mark"},
    {"specificity is the tree position of the nearest declared supertype",
     {{.name = "Plain", .types = {"public.plain-text"}, .election = "use"},
      {.name = "Source", .types = {"public.data", "public.source-code"}}},
     kScript, "Source"},
    {"at equal specificity an elected extension beats one without election",
     {{.name = "First", .types = {kMarkdown}}, {.name = "Second", .types = {kMarkdown}, .election = "use"}},
     kNotes, "Second"},
    {"registration order breaks a tie without elections",
     {{.name = "First", .types = {kMarkdown}}, {.name = "Second", .types = {kMarkdown}}}, kNotes, "First"},
    {"registration order breaks a tie of elected ones",
     {{.name = "First", .types = {kMarkdown}, .election = "use"}, {.name = "Second", .types = {kMarkdown}, .election = "use"}},
     kNotes, "First"},
    {"an ignored extension never serves, however specific",
     {{.name = "Mark", .types = {kMarkdown}, .election = "ignore"}, {.name = "Plain", .types = {"public.plain-text"}}},
     kNotes, "Plain"},
    {"ignored claimants only: nothing serves", {{.name = "Mark", .types = {kMarkdown}, .election = "ignore"}}, kNotes, ""},
    {"a superseded copy never serves, however specific",
     {{.name = "Old", .types = {kMarkdown}, .version = "2.0", .bundleID = "com.example.shared"},
      {.name = "New", .types = {"public.plain-text"}, .version = "3.0", .bundleID = "com.example.shared",
       .appPath = "/Users/t/Applications/New.app"}},
     kNotes, "New"},
    {"a superseded copy does not stand in for a winning copy that claims nothing",
     {{.name = "Old", .types = {kMarkdown}, .version = "2.0", .bundleID = "com.example.shared"},
      {.name = "New", .types = {"public.png"}, .version = "3.0", .bundleID = "com.example.shared",
       .appPath = "/Users/t/Applications/New.app"}},
     kNotes, ""},
    {"the copy registered last is in use, whatever its version",
     {{.name = "Old", .types = {"public.plain-text"}, .version = "3.0", .bundleID = "com.example.shared"},
      {.name = "New", .types = {kMarkdown}, .version = "2.0", .bundleID = "com.example.shared",
       .appPath = "/Users/t/Downloads/New.app"},
      {.name = "Plain", .types = {"public.plain-text"}}},
     kNotes, "New"},
    {"the copy in use is the last by timestamp, not by listing order",
     {{.name = "Current", .types = {"public.plain-text"}, .bundleID = "com.example.shared",
       .registeredAt = "2024-06-01 10:00:00 +0000"},
      {.name = "Stale", .types = {kMarkdown}, .bundleID = "com.example.shared", .appPath = "/Users/t/Downloads/Stale.app",
       .registeredAt = "2023-01-01 10:00:00 +0000"},
      {.name = "Plain", .types = {kMarkdown}}},
     kNotes, "Plain"},
    {"another extension point never serves",
     {{.name = "Thumb", .types = {kMarkdown}, .election = "use", .point = "com.apple.quicklook.thumbnail"}}, kNotes, ""},
    {"no claimant serves nothing", {{.name = "Png", .types = {"public.png", "public.image"}}}, kNotes, ""},
    {"a folder is served by a public.folder claimant",
     {{.name = "Data", .types = {"public.data"}, .election = "use"}, {.name = "Folders", .types = {"public.folder"}}},
     kFolder, "Folders"},
    {"a file of unknown extension is public.data",
     {{.name = "Png", .types = {"public.png"}}, {.name = "Data", .types = {"public.data"}}}, kBlob, "Data"},
    {"a missing file is served by nothing",
     {{.name = "All", .types = {kMarkdown, "public.data", "public.item"}, .election = "use"}}, kGone, ""},
    {"a flat binary bundle serves from its own folder",
     {{.name = "Flat", .types = {kMarkdown}, .flat = true, .binary = true}}, kNotes, "Flat"},
    {"a damaged Info.plist declares nothing",
     {{.name = "Broken", .types = {kMarkdown}, .plistText = "<plist><dict><key>"}, {.name = "Plain", .types = {"public.plain-text"}}},
     kNotes, "Plain"},
    {"a declaration with a non-string element declares nothing",
     {{.name = "Mixed", .types = {kMarkdown}, .plistText = kXmlWithMixedTypes}, {.name = "Plain", .types = {"public.plain-text"}}},
     kNotes, "Plain"},
    {"without CFBundleExecutable the world's own record of the executable is used",
     {{.name = "Nameless", .types = {"public.png"}, .plistText = kXmlWithoutExecutable}}, kNotes, "Nameless"},
};

TEST(PreviewServing, ServesWhatTheHostWouldChoose) {
    for (const ServingCase& c : kServingCases) {
        SCOPED_TRACE(c.what);
        const World world(describe(c.exts));
        ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;
        const std::string file = world.path(c.file);
        Preview preview(world.root(), {file});
        ASSERT_EQ(preview.header(), previewHeader({file}));

        EXPECT_EQ(servedBundles(world, c.exts), bundlesOf(c.exts, c.served));
        const auto running = extensionProcesses(world.root());

        const int status = preview.end(SIGTERM);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(preview.errors(), "");
        // Stopped and reaped by qlmanage before it died.
        for (const ExtensionProcessLine& line : running) EXPECT_FALSE(isRunning(line.pid)) << line.command;
    }
}

// Three claimants of Markdown files: elected, unmarked, and a less specific one.
const std::vector<Ext> kTrio = {
    {.name = "Elected", .types = {kMarkdown}, .election = "use"},
    {.name = "Unmarked", .types = {kMarkdown}},
    {.name = "Plain", .types = {"public.plain-text"}},
};

class PreviewProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err; }

    // The one extension process the preview runs.
    ExtensionProcessLine served() {
        const auto running = extensionProcesses(world.root());
        if (running.size() != 1) {
            ADD_FAILURE() << running.size() << " extension processes";
            return {};
        }
        return running.front();
    }

    World world{describe(kTrio)};
    std::string notes = world.path(kNotes);
};

TEST_F(PreviewProcess, RunsDetachedWithNullStreamsAndNamesItsHost) {
    Preview preview(world.root(), {notes}, /*onTerminal=*/true);
    ASSERT_EQ(preview.header(), previewHeader({notes}));
    const ExtensionProcessLine ext = served();
    ASSERT_GT(ext.pid, 0);

    EXPECT_EQ(ext.command, world.path(kTrio[0].executable()));
    EXPECT_NE(ext.command.find(kTrio[0].bundle()), std::string::npos);
    EXPECT_NE(ext.command.find(".appex"), std::string::npos);
    EXPECT_EQ(ext.tty, "?");
    EXPECT_NE(ttyOf(world.root(), preview.pid()), "?") << "qlmanage should have a terminal to leave behind";

    EXPECT_EQ(parentOf(ext.pid), preview.pid());
    EXPECT_EQ(sessionOf(ext.pid), ext.pid);

    const std::string fdDir = "/proc/" + std::to_string(ext.pid) + "/fd";
    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator(fdDir)) {
        fds.insert(entry.path().filename().string());
        EXPECT_EQ(std::filesystem::read_symlink(entry.path()), "/dev/null") << entry.path();
    }
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));

    const std::string environ = readFile("/proc/" + std::to_string(ext.pid) + "/environ");
    const std::string host = "TESSAMIR_SIM_HOST_PID=" + std::to_string(preview.pid());
    EXPECT_NE(environ.find(std::string(1, '\0') + host + '\0'), std::string::npos);
}

TEST_F(PreviewProcess, ElectionChangesHandThePreviewOn) {
    const std::string pluginkit = world.path("/usr/bin/pluginkit");
    const struct {
        std::vector<std::string> election;
        std::string served;
    } steps[] = {
        {{}, "Elected"},
        {{"-e", "ignore", "-i", kTrio[0].id()}, "Unmarked"},
        {{"-e", "ignore", "-i", kTrio[1].id()}, "Plain"},
        {{"-e", "ignore", "-i", kTrio[2].id()}, ""},
        {{"-e", "use", "-i", kTrio[2].id()}, "Plain"},
        {{"-e", "default", "-i", kTrio[1].id()}, "Unmarked"},
        {{"-e", "default", "-i", kTrio[0].id()}, "Elected"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step.election));
        if (!step.election.empty()) {
            const RunResult changed = run(pluginkit, step.election);
            ASSERT_EQ(changed.exitCode, 0) << changed.err;
        }
        Preview preview(world.root(), {notes});
        EXPECT_EQ(servedBundles(world, kTrio), bundlesOf(kTrio, step.served));
        preview.end(SIGTERM);
        EXPECT_EQ(preview.errors(), "");
    }
}

TEST_F(PreviewProcess, EndSignalsStopAndReapTheExtension) {
    // Orphans now come to this process: an extension qlmanage left to its parent-death
    // signal would show up here instead of having been reaped by qlmanage.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Preview preview(world.root(), {notes});
        const ExtensionProcessLine ext = served();
        ASSERT_GT(ext.pid, 0);
        const int status = preview.end(sig);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        errno = 0;
        EXPECT_EQ(waitpid(ext.pid, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        if (isRunning(ext.pid)) kill(ext.pid, SIGKILL);
        waitFor(ext.pid);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(extensionProcesses(world.root()).empty());
}

TEST_F(PreviewProcess, KilledOutrightItTakesTheExtensionAlong) {
    Preview preview(world.root(), {notes});
    const ExtensionProcessLine ext = served();
    ASSERT_GT(ext.pid, 0);
    const int status = preview.end(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(endsWithin(ext.pid, 5000));
    if (isRunning(ext.pid)) kill(ext.pid, SIGKILL);
}

TEST_F(PreviewProcess, ServesTheFirstFileOnly) {
    const std::vector<std::string> files = {notes, world.path(kScript)};
    Preview preview(world.root(), files);
    EXPECT_EQ(preview.header(), previewHeader(files));
    EXPECT_EQ(servedBundles(world, kTrio), bundlesOf(kTrio, "Elected"));
}

TEST_F(PreviewProcess, MissingExecutableIsReportedAndNothingServes) {
    ASSERT_EQ(unlink(world.path(kTrio[0].executable()).c_str()), 0);
    Preview preview(world.root(), {notes});
    EXPECT_EQ(preview.header(), previewHeader({notes}));
    EXPECT_TRUE(isRunning(preview.pid()));
    EXPECT_TRUE(extensionProcesses(world.root()).empty());

    const int status = preview.end(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    const std::string err = preview.errors();
    EXPECT_TRUE(err.starts_with("qlmanage: ")) << err;
    EXPECT_NE(err.find(kTrio[0].id()), std::string::npos) << err;
    EXPECT_NE(err.find(world.path(kTrio[0].executable())), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(PreviewProcess, DamagedRegistryEndsThePreviewWithAnError) {
    writeFile(world.path("/Library/Simulated/pluginkit.json"), "{");
    const RunResult r = world.qlmanage({"-p", notes});
    EXPECT_EQ(r.exitCode, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("qlmanage: damaged plug-in registry ")) << r.err;
    EXPECT_TRUE(extensionProcesses(world.root()).empty());
}

TEST(DemoWorldPreview, ServesEachSampleAsTheHostWould) {
    TempDir dir;
    const std::string root = dir.path() + "/demo";
    const RunResult built = run(simBinary(), {"build", demoDescription(), root});
    ASSERT_EQ(built.exitCode, 0) << built.err;

    const std::pair<const char*, const char*> samples[] = {
        {"notes.md", "/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex/Contents/MacOS/InkwellQuickLook"},
        {"screenplay.fountain",
         "/Applications/Highland 2.app/Contents/PlugIns/Highland QuickLook.appex/Contents/MacOS/Highland QuickLook"},
        {"script.py",
         "/Applications/Nova.app/Contents/PlugIns/QuickLookPreviewExtension.appex/Contents/MacOS/QuickLookPreviewExtension"},
        {"readme.txt",
         "/Applications/Nova.app/Contents/PlugIns/QuickLookPreviewExtension.appex/Contents/MacOS/QuickLookPreviewExtension"},
        {"photo.png", "/Applications/Lumen.app/Contents/PlugIns/LumenQuickLook.appex/Contents/MacOS/LumenQuickLook"},
        {"data.csv",  // CSV is plain text too
         "/Applications/Nova.app/Contents/PlugIns/QuickLookPreviewExtension.appex/Contents/MacOS/QuickLookPreviewExtension"},
        {"data.tsv", ""},
        {"config.toml",  // Peek's TOML type wins; Nova claims it as plain text
         "/Applications/Nova.app/Contents/PlugIns/QuickLookPreviewExtension.appex/Contents/MacOS/QuickLookPreviewExtension"},
        {"archive.zip", ""},
    };
    for (const auto& [sample, executable] : samples) {
        SCOPED_TRACE(sample);
        const std::string file = root + "/Users/demo/Documents/" + sample;
        Preview preview(root, {file});
        ASSERT_EQ(preview.header(), previewHeader({file}));
        std::vector<std::string> commands;
        for (const ExtensionProcessLine& line : extensionProcesses(root)) commands.push_back(line.command);
        EXPECT_EQ(commands, *executable ? std::vector<std::string>{root + executable} : std::vector<std::string>{});
    }
}

}  // namespace
