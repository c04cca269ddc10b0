#include "system/host/PlugInKitExecutor.h"
#include "system/repair/RepairTools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>

#include "tests/system/ProcessTestSupport.h"

namespace tessamir {
namespace {

namespace ft = fake_tool;
using testing::FakeToolEnvironment;
using testing::TempDir;

// A system root whose usr/bin/pluginkit is the fake tool: the listing and, through the
// repair tools, the elections.
class PlugInKitExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.file("usr/bin"));
        ASSERT_EQ(::symlink(testing::fakeToolPath().c_str(), pluginkit.c_str()), 0);
        env.set(ft::kArgvFile, argvFile);
    }
    std::vector<std::string> received() const { return testing::readArgvRecord(argvFile); }

    FakeToolEnvironment env;
    TempDir root;
    TempDir scratch;
    std::string pluginkit = root.file("usr/bin/pluginkit");
    std::string argvFile = scratch.file("argv");
    RealPlugInKitExecutor executor{SystemRoot(root.path())};
    RealRepairTools tools{SystemRoot(root.path())};
};

TEST_F(PlugInKitExecutorTest, ListingRunsPluginkitWithExactlyTheSixArguments) {
    env.set(ft::kStdout, "+    com.example.Preview(1.0)\\tUUID\\t2024-01-01 00:00:00 +0000\\t/Applications/X.app\\n");
    const Expected<std::string> listing = executor.listPreviewExtensions();
    ASSERT_TRUE(listing.hasValue()) << listing.error().description;
    EXPECT_EQ(*listing, "+    com.example.Preview(1.0)\tUUID\t2024-01-01 00:00:00 +0000\t/Applications/X.app\n");
    EXPECT_EQ(received(), (std::vector<std::string>{pluginkit, "-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"}));
}

struct ListingCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    std::optional<std::string> text;
    std::optional<Error> error;
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

const ListingCase kListings[] = {
    {"EmptySuccess", {}, "", std::nullopt},
    {"StderrIgnoredOnSuccess", {{ft::kStdout, "line\\n"}, {ft::kStderr, "noise\\n"}}, "line\n", std::nullopt},
    // Each invalid sequence becomes U+FFFD; the rest of the listing is kept.
    {"InvalidUtf8OnSuccessIsReplaced", {{ft::kStdout, "+    a.b(1)\\t/App\\xe9s/A.app\\n-    c.d(2)\\xff\\xe2\\x82\\n"}},
     "+    a.b(1)\t/App\uFFFDs/A.app\n-    c.d(2)\uFFFD\uFFFD\n", std::nullopt},
    {"StderrMessageWithStatus",
     {{ft::kStdout, "partial\\n"}, {ft::kStderr, "pluginkit: query failed\\n"}, {ft::kExit, "1"}}, std::nullopt,
     Error{"PlugInKitClient", 1, "pluginkit: query failed\n"}},
    {"StdoutOnlyMessage", {{ft::kStdout, "match: none\\n"}, {ft::kExit, "64"}}, std::nullopt,
     Error{"PlugInKitClient", 64, "match: none\n"}},
    {"SilentFailure", {{ft::kExit, "2"}}, std::nullopt, Error{"PlugInKitClient", 2, ""}},
    {"EndedBySignal", {{ft::kSignal, "15"}}, std::nullopt,
     Error{"PlugInKitClient", 128 + SIGTERM, "pluginkit was terminated by signal 15"}},
    {"EndedBySignalAfterAMessage", {{ft::kStderr, "pluginkit: lost\\n"}, {ft::kSignal, "15"}}, std::nullopt,
     Error{"PlugInKitClient", 128 + SIGTERM, "pluginkit: lost\n"}},
};

class ListingOutcomeTest : public PlugInKitExecutorTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ListingOutcomeTest, ListingFollowsTheClientErrorRules) {
    const ListingCase& c = GetParam();
    for (const auto& [name, value] : c.settings) env.set(name, value);
    const Expected<std::string> listing = executor.listPreviewExtensions();
    if (c.text) {
        ASSERT_TRUE(listing.hasValue()) << listing.error().description;
        EXPECT_EQ(*listing, *c.text);
    } else {
        ASSERT_FALSE(listing.hasValue());
        EXPECT_EQ(listing.error(), *c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Listings, ListingOutcomeTest, ::testing::ValuesIn(kListings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlugInKitExecutorTest, SetElectionRunsExactlyTheFourArgumentsAndDiscardsOutput) {
    env.set(ft::kStdout, "changed\\n");
    const std::pair<Election, const char*> elections[] = {
        {Election::use, "use"}, {Election::ignore, "ignore"}, {Election::byDefault, "default"}};
    for (const auto& [election, word] : elections) {
        const Expected<void> done = tools.setElection(election, "com.example.Odd Id;$x");
        ASSERT_TRUE(done.hasValue()) << done.error().description;
        EXPECT_EQ(received(), (std::vector<std::string>{pluginkit, "-e", word, "-i", "com.example.Odd Id;$x"}));
    }
}

TEST_F(PlugInKitExecutorTest, SetElectionFailureIsTheRepairError) {
    env.set(ft::kStderr, "pluginkit: no plug-in com.example.Gone\\n");
    env.set(ft::kExit, "1");
    const Expected<void> done = tools.setElection(Election::ignore, "com.example.Gone");
    ASSERT_FALSE(done.hasValue());
    EXPECT_EQ(done.error(), (Error{"RepairApplicator", 1, "pluginkit: no plug-in com.example.Gone\n"}));
}

TEST_F(PlugInKitExecutorTest, AToolThatHangsFailsBothOperationsAtTheirLimits) {
    env.set(ft::kSleepMs, "60000");
    const RunLimits listing{.timeLimit = std::chrono::milliseconds(200)};
    const RunLimits election{.timeLimit = std::chrono::milliseconds(300)};
    RealPlugInKitExecutor limited(SystemRoot(root.path()), listing);
    RealRepairTools limitedTools(SystemRoot(root.path()), election);
    const auto listed = limited.listPreviewExtensions();
    ASSERT_FALSE(listed.hasValue());
    EXPECT_EQ(listed.error(),
              (Error{kToolRunErrorDomain, ETIMEDOUT, "pluginkit did not finish within 200 ms and was stopped"}));
    const auto elected = limitedTools.setElection(Election::use, "com.example.Preview");
    ASSERT_FALSE(elected.hasValue());
    EXPECT_EQ(elected.error().description, "pluginkit did not finish within 300 ms and was stopped");
    EXPECT_TRUE(testing::hasNoChildren());
}

TEST_F(PlugInKitExecutorTest, MissingToolIsTheLaunchErrorForBothOperations) {
    ASSERT_EQ(::unlink(pluginkit.c_str()), 0);
    const Error expected{kLaunchErrorDomain, ENOENT, "Couldn't launch " + pluginkit + ": No such file or directory"};
    const Expected<std::string> listing = executor.listPreviewExtensions();
    ASSERT_FALSE(listing.hasValue());
    EXPECT_EQ(listing.error(), expected);
    const Expected<void> done = tools.setElection(Election::use, "com.example.A");
    ASSERT_FALSE(done.hasValue());
    EXPECT_EQ(done.error(), expected);
    EXPECT_TRUE(testing::hasNoChildren());
}

}  // namespace
}  // namespace tessamir
