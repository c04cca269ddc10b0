#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>

#include "tests/sim/SimTestSupport.h"

namespace {

using namespace tessamir::simtest;

// One identifier with a preview copy and a thumbnail copy, so an election's effect on
// every copy shows in two listings.
constexpr const char* kDescription = R"({
  "apps": [
    {"path": "/Applications/Alpha.app", "bundleID": "com.example.alpha", "extensions": [
      {"name": "AlphaPreview", "bundleID": "com.example.alpha.preview", "version": "2.0"}]},
    {"path": "/Applications/Alpha Tools.app", "bundleID": "com.example.alphatools", "extensions": [
      {"name": "AlphaAsThumbnail", "bundleID": "com.example.alpha.preview", "version": "2.0",
       "extensionPoint": "com.apple.quicklook.thumbnail"}]},
    {"path": "/Applications/Beta.app", "bundleID": "com.example.beta", "extensions": [
      {"name": "BetaPreview", "bundleID": "com.example.beta.preview", "version": "1.0"}]}
  ],
  "elections": {"com.example.beta.preview": "ignore"}
})";

class PluginkitElection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err; }

    std::string listing(const std::string& extensionPoint) const {
        return world.pluginkit({"-m", "-p", extensionPoint}).out;
    }
    std::string registry() const { return readFile(world.path("/Library/Simulated/pluginkit.json")); }

    World world{kDescription};
};

constexpr const char* kPreview = "com.apple.quicklook.preview";
constexpr const char* kThumbnail = "com.apple.quicklook.thumbnail";

TEST_F(PluginkitElection, ChangeIsSilentPersistsAndAppliesToEveryCopy) {
    const RunResult r = world.pluginkit({"-e", "use", "-i", "com.example.alpha.preview"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(kPreview), "+    com.example.alpha.preview(2.0)\n-    com.example.beta.preview(1.0)\n");
    EXPECT_EQ(listing(kThumbnail), "+    com.example.alpha.preview(2.0)\n");

    ASSERT_EQ(world.pluginkit({"-e", "ignore", "-i", "com.example.alpha.preview"}).exitCode, 0);
    EXPECT_EQ(listing(kPreview), "-    com.example.alpha.preview(2.0)\n-    com.example.beta.preview(1.0)\n");
    EXPECT_EQ(listing(kThumbnail), "-    com.example.alpha.preview(2.0)\n");
}

TEST_F(PluginkitElection, DefaultRemovesTheElection) {
    ASSERT_EQ(world.pluginkit({"-e", "default", "-i", "com.example.beta.preview"}).exitCode, 0);
    EXPECT_EQ(listing(kPreview), "     com.example.alpha.preview(2.0)\n     com.example.beta.preview(1.0)\n");
    // Again on an identifier without an election: still fine, still nothing printed.
    const RunResult again = world.pluginkit({"-e", "default", "-i", "com.example.beta.preview"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out + again.err, "");
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
};

TEST_F(PluginkitElection, BadCommandLinesFailWithOneLineAndChangeNothing) {
    const ErrorCase cases[] = {
        {"unknown option", {"-m", "-q"}, 64, "pluginkit: unknown option -q\n"},
        {"unknown option in a cluster", {"-mDx"}, 64, "pluginkit: unknown option -x\n"},
        {"missing value", {"-m", "-p"}, 64, "pluginkit: option -p needs an argument\n"},
        {"missing election word", {"-e"}, 64, "pluginkit: option -e needs an argument\n"},
        {"bad election word", {"-e", "enable", "-i", "com.example.beta.preview"}, 64,
         "pluginkit: unknown election 'enable' (expected use, ignore or default)\n"},
        {"election word case", {"-e", "Use", "-i", "com.example.beta.preview"}, 64,
         "pluginkit: unknown election 'Use' (expected use, ignore or default)\n"},
        {"-e without -i", {"-e", "use"}, 64, "pluginkit: -e needs -i IDENTIFIER\n"},
        {"-e with -m", {"-m", "-e", "use", "-i", "com.example.beta.preview"}, 64,
         "pluginkit: -e cannot be combined with -m\n"},
        {"-i twice", {"-e", "use", "-i", "com.example.beta.preview", "-i", "com.example.alpha.preview"}, 64,
         "pluginkit: option -i given twice\n"},
        {"stray argument", {"-m", "extra"}, 64, "pluginkit: unexpected argument 'extra'\n"},
        {"no operation", {"-v"}, 64, "pluginkit: nothing to do (give -m to list plug-ins or -e to change an election)\n"},
        {"no arguments", {}, 64, "pluginkit: nothing to do (give -m to list plug-ins or -e to change an election)\n"},
        {"unknown identifier", {"-e", "use", "-i", "com.example.missing"}, 1,
         "pluginkit: no plug-in registered with identifier 'com.example.missing'\n"},
        {"identifier differs in case", {"-e", "use", "-i", "com.example.Beta.preview"}, 1,
         "pluginkit: no plug-in registered with identifier 'com.example.Beta.preview'\n"},
        {"identifier on another extension point", {"-e", "use", "-p", kThumbnail, "-i", "com.example.beta.preview"}, 1,
         "pluginkit: no plug-in registered with identifier 'com.example.beta.preview'\n"},
    };
    const std::string before = registry();
    for (const ErrorCase& c : cases) {
        const RunResult r = world.pluginkit(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
    EXPECT_EQ(registry(), before);
}

TEST_F(PluginkitElection, UnusualIdentifierReachesThePluginkitUnaltered) {
    const std::vector<std::string> identifiers = {
        "com.example.with blanks", "it's \"quoted\"", "$HOME.$(id)", "a;b && c | d", "-e", "--", "-i",
        "tab\there", "back\\slash", "*.glob?", "",
    };
    for (const std::string& id : identifiers) {
        const RunResult r = world.pluginkit({"-e", "ignore", "-i", id});
        EXPECT_EQ(r.exitCode, 1) << id;
        EXPECT_EQ(r.err, "pluginkit: no plug-in registered with identifier '" + id + "'\n");
    }
    const auto log = world.toolsLog();
    ASSERT_EQ(log.size(), identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        EXPECT_EQ(log[i]["tool"], "pluginkit");
        EXPECT_EQ(log[i]["args"], nlohmann::json({"-e", "ignore", "-i", identifiers[i]}));
    }
}

TEST_F(PluginkitElection, MissingOrDamagedRegistryIsAClearError) {
    const std::string file = world.path("/Library/Simulated/pluginkit.json");
    struct Damage {
        const char* name;
        const char* content;  // nullptr: file removed
        const char* message;
    };
    const Damage cases[] = {
        {"missing", nullptr, "pluginkit: cannot read the plug-in registry: cannot open "},
        {"not JSON", "{\"registrations\": [", "pluginkit: damaged plug-in registry "},
        {"wrong shape", "{\"registrations\": [{\"bundleID\": 7}]}", "pluginkit: damaged plug-in registry "},
        {"bad election", "{\"registrations\": [], \"elections\": {\"a.b\": \"maybe\"}}",
         "pluginkit: damaged plug-in registry "},
    };
    for (const Damage& d : cases) {
        std::filesystem::remove(file);
        if (d.content) writeFile(file, d.content);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-m"}, std::vector<std::string>{"-e", "use", "-i", "com.example.beta.preview"}}) {
            const RunResult r = world.pluginkit(args);
            EXPECT_EQ(r.exitCode, 70) << d.name;
            EXPECT_EQ(r.err.rfind(d.message, 0), 0u) << d.name << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << d.name;
            EXPECT_EQ(r.out, "");
        }
        if (d.content) {
            EXPECT_EQ(readFile(file), d.content) << d.name << ": a damaged registry is left as it was";
        }
    }
}

TEST(PluginkitConcurrency, SimultaneousElectionsLoseNoUpdate) {
    constexpr int kCount = 24;
    std::string apps;
    for (int i = 0; i < kCount; ++i) {
        apps += std::string(i ? "," : "") + R"({"path": "/Applications/App)" + std::to_string(i) +
                R"(.app", "bundleID": "com.example.app)" + std::to_string(i) + R"(", "extensions": [{"name": "P", "bundleID": "com.example.p)" +
                std::to_string(i) + R"("}]})";
    }
    const World world(R"({"apps": [)" + apps + "]}");
    ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;

    std::vector<pid_t> children;
    for (int i = 0; i < kCount; ++i) {
        children.push_back(spawn(world.path("/usr/bin/pluginkit"),
                                 {"-e", i % 2 ? "ignore" : "use", "-i", "com.example.p" + std::to_string(i)}));
    }
    for (const pid_t pid : children) {
        const int status = waitFor(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string expected;
    for (int i = 0; i < kCount; ++i) expected += std::string(i % 2 ? "-" : "+") + "    com.example.p" + std::to_string(i) + "(1.0)\n";
    EXPECT_EQ(world.pluginkit({"-m"}).out, expected);
    EXPECT_EQ(world.toolsLog().size(), static_cast<std::size_t>(kCount + 1));

    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(world.path("/Library/Simulated")))
        leftovers.push_back(entry.path().filename().string());
    std::sort(leftovers.begin(), leftovers.end());
    EXPECT_EQ(leftovers, (std::vector<std::string>{"faults.json", "manifest.json", "pluginkit.json", "pluginkit.lock"}));
}

}  // namespace
