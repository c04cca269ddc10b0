// A probe whose tool fails says so, naming the tool, in the report text and its JSON; a
// process list that failed is not read again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Commands.h"
#include "system/HostServices.h"
#include "tests/support/ProbeFailures.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

TEST(ProbeFailure, TheReportAndItsJsonNameTheToolThatFailed) {
    for (const testing::ProbeFailureCase& c : testing::probeFailureCases()) {
        SCOPED_TRACE(c.name);
        const testing::BuiltWorld world = testing::BuiltWorld::demo();
        ASSERT_TRUE(world.ok()) << world.buildResult().err;
        c.arrange(world.root());
        const std::string notes = testing::demoDocument(world, "notes.md");
        Services services = hostServices(SystemRoot(world.root()), testing::probeFailureTimings());
        const auto run = [&](std::vector<std::string> words) {
            std::ostringstream out, err;
            cli::Console console{out, err};
            EXPECT_EQ(cli::runCommand("report", words, services, console), cli::kSuccess) << err.str();
            return out.str();
        };

        const std::string text = run({notes});
        EXPECT_NE(text.find("\n  " + c.sentence + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("No extension process seen"), std::string::npos);
        EXPECT_EQ(testing::processListReads(world.root()), c.processListReads);

        const nlohmann::json json = nlohmann::json::parse(run({"--json", notes}));
        EXPECT_EQ(json["activeHandler"]["probeError"], c.sentence);
        EXPECT_EQ(json["activeHandler"]["invokedPreview"], true);
    }
}

TEST(ProbeFailure, AProbeThatWorkedHasNoProbeError) {
    const testing::BuiltWorld world = testing::BuiltWorld::demo();
    ASSERT_TRUE(world.ok()) << world.buildResult().err;
    std::ostringstream out, err;
    cli::Console console{out, err};
    Services services = hostServices(SystemRoot(world.root()), testing::probeFailureTimings());
    ASSERT_EQ(cli::runCommand("report", {"--json", testing::demoDocument(world, "notes.md")}, services, console),
              cli::kSuccess);
    EXPECT_TRUE(nlohmann::json::parse(out.str())["activeHandler"]["probeError"].is_null());
}

}  // namespace
}  // namespace tessamir
