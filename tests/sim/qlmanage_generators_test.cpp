// qlmanage -m plugins on worlds with and without older generator plug-ins.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sim/SimTestSupport.h"

namespace {

using namespace tessamir::simtest;

constexpr const char* kHeader =
    "server: living for 191s (0 requests handled) - instant off: yes - arch: X86_64 - user id: 501\n"
    "memory used: 1 MB (1548288 bytes)\n"
    "plugins:\n";

TEST(QlmanageGenerators, ListsEachGeneratorAfterTheHeaderInDescriptionOrder) {
    const World world(R"({"generators": [
        {"type": "public.plain-text", "path": "/Library/QuickLook/Plain.qlgenerator", "version": "32", "loaded": true},
        {"type": "net.daringfireball.markdown", "path": "/Users/me/Library/QuickLook/My (Old) Gen.qlgenerator", "version": "1.0"},
        {"type": "public.data", "path": "/Library/QuickLook/Bare.qlgenerator"},
        {"type": "public.item", "path": "/Library/QuickLook/Loaded.qlgenerator", "loaded": true}
    ]})");
    ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;
    const RunResult listed = world.qlmanage({"-m", "plugins"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, std::string(kHeader) +
                              "  public.plain-text -> /Library/QuickLook/Plain.qlgenerator (32 - loaded)\n"
                              "  net.daringfireball.markdown -> /Users/me/Library/QuickLook/My (Old) Gen.qlgenerator (1.0)\n"
                              "  public.data -> /Library/QuickLook/Bare.qlgenerator ()\n"
                              "  public.item -> /Library/QuickLook/Loaded.qlgenerator (- loaded)\n");
    EXPECT_EQ(listed.err, "");
    // The plug-in folders exist, as on a Mac.
    EXPECT_TRUE(std::filesystem::is_directory(world.path("/Users/me/Library/QuickLook/My (Old) Gen.qlgenerator/Contents")));
}

TEST(QlmanageGenerators, AWorldWithoutGeneratorsListsOnlyTheHeader) {
    const World world(R"({"apps": []})");
    ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;
    const RunResult listed = world.qlmanage({"-m", "plugins"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, kHeader);
}

TEST(QlmanageGenerators, ADamagedListIsAWorldError) {
    const World world(R"({"generators": [{"type": "a.b", "path": "/L/A.qlgenerator"}]})");
    ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;
    writeFile(world.path("/Library/Simulated/generators.json"), "{\"generators\": 3}");
    const RunResult listed = world.qlmanage({"-m", "plugins"});
    EXPECT_EQ(listed.exitCode, 70);
    EXPECT_EQ(listed.out, "");
    EXPECT_NE(listed.err.find("generators.json: damaged generator list"), std::string::npos) << listed.err;
}

TEST(QlmanageGenerators, BadGeneratorDescriptionsAreRefused) {
    struct Case {
        const char* description;
        const char* error;
    };
    const Case cases[] = {
        {R"({"generators": [{"path": "/Library/QuickLook/A.qlgenerator"}]})", "generators[0].type: is missing"},
        {R"({"generators": [{"type": "a.b", "path": "/Library/QuickLook/A"}]})",
         "generators[0].path: must name a NAME.qlgenerator folder"},
        {R"({"generators": [{"type": "a.b", "path": "Library/A.qlgenerator"}]})", "generators[0].path: must be an absolute path"},
        {R"({"generators": [{"type": "a.b", "path": "/L/A.qlgenerator", "loaded": "yes"}]})",
         "generators[0].loaded: must be true or false"},
        {R"({"generators": [{"type": "a.b", "path": "/L/A.qlgenerator", "size": 1}]})", "generators[0]: unknown key \"size\""},
    };
    for (const Case& c : cases) {
        const World world(c.description);
        EXPECT_NE(world.buildResult().exitCode, 0) << c.description;
        EXPECT_NE(world.buildResult().err.find(c.error), std::string::npos) << world.buildResult().err;
    }
}

}  // namespace
