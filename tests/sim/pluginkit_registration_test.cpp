#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sim/SimTestSupport.h"

namespace {

using namespace tessamir::simtest;

// One identifier installed and built in DerivedData (the copies share the identifier's
// election), and another extension beside them.
constexpr const char* kDescription = R"({
  "apps": [
    {"path": "/Applications/Kit.app", "bundleID": "dev.kit", "version": "2.0", "extensions": [
      {"name": "KitPreview", "bundleID": "dev.kit.Preview"}]},
    {"path": "/Users/me/DerivedData/Kit-x/Build/Kit.app", "bundleID": "dev.kit", "version": "2.1", "extensions": [
      {"name": "KitPreview", "bundleID": "dev.kit.Preview", "layout": "flat"}]},
    {"path": "/Applications/Beta.app", "bundleID": "com.example.beta", "extensions": [
      {"name": "BetaPreview", "bundleID": "com.example.beta.preview"}]}
  ],
  "elections": {"dev.kit.Preview": "ignore"}
})";

const std::string kInstalled = "/Applications/Kit.app/Contents/PlugIns/KitPreview.appex";
const std::string kBuilt = "/Users/me/DerivedData/Kit-x/Build/Kit.app/Contents/PlugIns/KitPreview.appex";
const std::string kBeta = "/Applications/Beta.app/Contents/PlugIns/BetaPreview.appex";

class PluginkitRegistration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err; }

    // Mark, identifier with version and path of every copy, in registration order.
    std::string listing() const {
        const RunResult r = world.pluginkit({"-m", "-D", "-v"});
        std::string out;
        std::size_t start = 0;
        while (start < r.out.size()) {
            const std::size_t end = r.out.find('\n', start);
            const std::string line = r.out.substr(start, end - start);
            const std::size_t firstTab = line.find('\t');
            out += line.substr(0, firstTab) + " " + line.substr(line.rfind('\t') + 1) + "\n";
            start = end + 1;
        }
        return out;
    }
    std::string registry() const { return readFile(world.path("/Library/Simulated/pluginkit.json")); }

    World world{kDescription};
};

TEST_F(PluginkitRegistration, RemovedPathLeavesTheListingAndAddedBackShowsItsElection) {
    // The build, registered last, is the copy in use and shows the election; the installed
    // copy is superseded.
    const std::string before = "=    dev.kit.Preview(2.0) " + kInstalled + "\n-    dev.kit.Preview(2.1) " + kBuilt +
                               "\n     com.example.beta.preview(1.0) " + kBeta + "\n";
    ASSERT_EQ(listing(), before);

    const RunResult removed = world.pluginkit({"-r", kBuilt});
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_EQ(removed.out + removed.err, "");
    EXPECT_EQ(listing(), "-    dev.kit.Preview(2.0) " + kInstalled + "\n     com.example.beta.preview(1.0) " + kBeta + "\n");

    // Registered anew, so last; the version comes from the bundle (a flat one here).
    const RunResult added = world.pluginkit({"-a", kBuilt});
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_EQ(added.out + added.err, "");
    EXPECT_EQ(listing(), "=    dev.kit.Preview(2.0) " + kInstalled + "\n     com.example.beta.preview(1.0) " + kBeta +
                             "\n-    dev.kit.Preview(2.1) " + kBuilt + "\n");

    // Adding a registered path again changes nothing.
    const std::string registered = registry();
    EXPECT_EQ(world.pluginkit({"-a", kBuilt}).exitCode, 0);
    EXPECT_EQ(registry(), registered);

    const auto log = world.toolsLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1]["args"], nlohmann::json({"-r", kBuilt}));
    EXPECT_EQ(log[3]["args"], nlohmann::json({"-a", kBuilt}));
}

TEST_F(PluginkitRegistration, TheLastCopyRemovedKeepsTheElectionForItsReturn) {
    ASSERT_EQ(world.pluginkit({"-r", kInstalled, kBuilt}).exitCode, 0);
    EXPECT_EQ(listing(), "     com.example.beta.preview(1.0) " + kBeta + "\n");
    ASSERT_EQ(world.pluginkit({"-a", kInstalled}).exitCode, 0);
    EXPECT_EQ(listing(), "     com.example.beta.preview(1.0) " + kBeta + "\n-    dev.kit.Preview(2.0) " + kInstalled + "\n");
}

TEST_F(PluginkitRegistration, APathWithoutABundleCannotBeAdded) {
    ASSERT_EQ(world.pluginkit({"-r", kBuilt}).exitCode, 0);
    std::filesystem::rename(world.path(kBuilt), world.path(kBuilt + ".trashed"));
    std::filesystem::create_directories(world.path("/Users/me/Empty.appex"));
    const std::string before = registry();
    struct Case {
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {kBuilt, "pluginkit: cannot add " + kBuilt + ": no plug-in bundle there\n"},
        {kBuilt + ".trashed/Info.plist", "pluginkit: cannot add " + kBuilt + ".trashed/Info.plist: no plug-in bundle there\n"},
        {"/Users/me/Empty.appex", "pluginkit: cannot add /Users/me/Empty.appex: the bundle has no readable Info.plist\n"},
        {"/Applications/Kit.app", "pluginkit: cannot add /Applications/Kit.app: the bundle is not a plug-in (no identifier or extension point)\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = world.pluginkit({"-a", c.path});
        EXPECT_EQ(r.exitCode, 1) << c.path;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(registry(), before);
}

TEST_F(PluginkitRegistration, BadRequestsFailWithOneLineAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"-a without a path", {"-a"}, 64, "pluginkit: -a needs at least one PATH\n"},
        {"-r without a path", {"-v", "-r"}, 64, "pluginkit: -r needs at least one PATH\n"},
        {"-a with -r", {"-a", "-r", kBuilt}, 64, "pluginkit: -a cannot be combined with -r\n"},
        {"-ar clustered", {"-ar", kBuilt}, 64, "pluginkit: -a cannot be combined with -r\n"},
        {"-r with -m", {"-m", "-r", kBuilt}, 64, "pluginkit: -r cannot be combined with -m\n"},
        {"-a with -e", {"-e", "use", "-i", "dev.kit.Preview", "-a", kBuilt}, 64, "pluginkit: -a cannot be combined with -e\n"},
        {"a path before -r", {kBuilt, "-r"}, 64, "pluginkit: unexpected argument '" + kBuilt + "'\n"},
        {"relative path", {"-r", "Kit.appex"}, 1, "pluginkit: not an absolute bundle path: 'Kit.appex'\n"},
        {"path stepping out", {"-a", "/Applications/../../etc"}, 1, "pluginkit: not an absolute bundle path: '/Applications/../../etc'\n"},
        {"unregistered path", {"-r", "/Applications/Nope.appex"}, 1, "pluginkit: no plug-in registered at '/Applications/Nope.appex'\n"},
        // All or nothing: the first path is still registered afterwards.
        {"one bad path of two", {"-r", kBuilt, "/Applications/Nope.appex"}, 1,
         "pluginkit: no plug-in registered at '/Applications/Nope.appex'\n"},
    };
    const std::string before = registry();
    for (const Case& c : cases) {
        const RunResult r = world.pluginkit(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
    EXPECT_EQ(registry(), before);
}

TEST_F(PluginkitRegistration, AFaultOnTheRemovalChangesNothing) {
    writeFile(world.path("/Library/Simulated/faults.json"),
              nlohmann::json::array({{{"tool", "pluginkit"}, {"args", {"-r", kBuilt}}, {"status", 3},
                                      {"stdout", ""}, {"stderr", "pluginkit: database is locked\n"}}})
                  .dump());
    const std::string before = registry();
    const RunResult r = world.pluginkit({"-r", kBuilt});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "pluginkit: database is locked\n");
    EXPECT_EQ(registry(), before);
    EXPECT_EQ(world.toolsLog().back()["args"], nlohmann::json({"-r", kBuilt}));
}

}  // namespace
