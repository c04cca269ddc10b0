#include <gtest/gtest.h>

#include "tests/sim/SimTestSupport.h"

namespace {

using namespace tessamir::simtest;

constexpr const char* kDescription = R"({
  "apps": [
    {"path": "/Applications/Alpha.app", "bundleID": "com.example.alpha", "extensions": [
      {"name": "AlphaPreview", "bundleID": "com.example.alpha.preview"}]}
  ],
  "faults": [
    {"tool": "pluginkit", "args": ["-e", "ignore", "-i", "com.example.alpha.preview"], "status": 5,
     "stderr": "pluginkit: operation not permitted\n", "stdout": "partial\n"},
    {"tool": "pluginkit", "args": ["-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"], "status": 0,
     "stdout": "+    com.example.canned(1)\n"},
    {"tool": "killall", "args": ["quicklookd", "QuickLookUIService"], "status": 0},
    {"tool": "qlmanage", "status": 9, "stderr": "qlmanage: crashed\n"}
  ]
})";

class Faults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err; }
    World world{kDescription};
};

TEST_F(Faults, MatchingRunPrintsTheFaultAndChangesNothing) {
    const std::string registry = readFile(world.path("/Library/Simulated/pluginkit.json"));
    const RunResult r = world.pluginkit({"-e", "ignore", "-i", "com.example.alpha.preview"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, "partial\n");
    EXPECT_EQ(r.err, "pluginkit: operation not permitted\n");
    EXPECT_EQ(readFile(world.path("/Library/Simulated/pluginkit.json")), registry);
    EXPECT_EQ(world.pluginkit({"-m"}).out, "     com.example.alpha.preview(1.0)\n");
}

TEST_F(Faults, OnlyTheExactArgumentListMatches) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"}, 0, "+    com.example.canned(1)\n"},
        {{"-m", "-D", "-p", "com.apple.quicklook.preview", "-A"}, 0, "     com.example.alpha.preview(1.0)\n"},
        {{"-mDAv", "-p", "com.apple.quicklook.preview"}, 0,
         "     com.example.alpha.preview(1.0)\t" /* real listing, checked by prefix below */},
        {{"-e", "use", "-i", "com.example.alpha.preview"}, 0, ""},
    };
    for (const Case& c : cases) {
        const RunResult r = world.pluginkit(c.args);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    }
    EXPECT_EQ(world.pluginkit({"-m"}).out, "+    com.example.alpha.preview(1.0)\n");
}

TEST_F(Faults, FaultWithoutArgumentsMatchesEveryRunOfItsTool) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-r"}, {"-r", "cache"}, {"-p", "/tmp/x"}}) {
        const RunResult r = world.qlmanage(args);
        EXPECT_EQ(r.exitCode, 9);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "qlmanage: crashed\n");
    }
    const RunResult k = world.killall({"quicklookd", "QuickLookUIService"});
    EXPECT_EQ(k.exitCode, 0);
    EXPECT_EQ(k.err, "");
    EXPECT_EQ(world.killall({"quicklookd"}).exitCode, 1);
}

TEST_F(Faults, DamagedFaultTableIsAClearError) {
    writeFile(world.path("/Library/Simulated/faults.json"), R"([{"tool": "ps"}])");
    const RunResult r = world.pluginkit({"-m"});
    EXPECT_EQ(r.exitCode, 70);
    EXPECT_EQ(r.err.rfind("pluginkit: damaged fault table: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\"tool\" must be"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(ToolsLog, RecordsEveryRunInOrderWithExactArguments) {
    const World world(R"({"apps": [], "faults": [{"tool": "qlmanage", "args": ["-r"], "status": 3}]})");
    ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;
    EXPECT_TRUE(world.toolsLog().empty());

    world.pluginkit({"-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"});
    world.killall({"quicklookd", "QuickLookUIService"});
    world.qlmanage({"-r"});  // faulted runs are recorded too
    world.qlmanage({"-r", "cache"});
    world.pluginkit({"-e", "use", "-i", "naïve id"});
    world.pluginkit({"--bogus"});

    EXPECT_EQ(readFile(world.path("/Library/Logs/Simulated/tools.log")),
              "{\"tool\":\"pluginkit\",\"args\":[\"-m\",\"-D\",\"-p\",\"com.apple.quicklook.preview\",\"-A\",\"-v\"]}\n"
              "{\"tool\":\"killall\",\"args\":[\"quicklookd\",\"QuickLookUIService\"]}\n"
              "{\"tool\":\"qlmanage\",\"args\":[\"-r\"]}\n"
              "{\"tool\":\"qlmanage\",\"args\":[\"-r\",\"cache\"]}\n"
              "{\"tool\":\"pluginkit\",\"args\":[\"-e\",\"use\",\"-i\",\"naïve id\"]}\n"
              "{\"tool\":\"pluginkit\",\"args\":[\"--bogus\"]}\n");
}

}  // namespace
