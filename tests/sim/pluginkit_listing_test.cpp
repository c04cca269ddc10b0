#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "tests/sim/SimTestSupport.h"

namespace {

using namespace tessamir::simtest;

// Two copies of alpha (3.9 registered before 3.10: 3.10 is in use), two copies of gamma whose
// timestamps go against the registration order (the copy listed first was registered last, so
// it is in use), a thumbnail extension, a bundle path with a blank, and an extension that is
// not registered at all. A superseded copy shows "=" even when its identifier is elected.
constexpr const char* kDescription = R"({
  "apps": [
    {"path": "/Applications/Alpha.app", "bundleID": "com.example.alpha", "extensions": [
      {"name": "AlphaPreview", "bundleID": "com.example.alpha.preview", "version": "3.9", "plistFormat": "binary",
       "uuid": "11111111-1111-5111-8111-111111111111", "registeredAt": "2024-01-02 03:04:05 +0000"},
      {"name": "AlphaThumb", "bundleID": "com.example.alpha.thumbnail", "version": "3.9",
       "extensionPoint": "com.apple.quicklook.thumbnail",
       "uuid": "22222222-2222-5222-8222-222222222222", "registeredAt": "2024-01-02 03:04:06 +0000"}]},
    {"path": "/Applications/Beta Viewer.app", "bundleID": "com.example.beta", "extensions": [
      {"name": "Beta", "bundleID": "com.example.beta.preview", "version": "1.0",
       "uuid": "33333333-3333-5333-8333-333333333333", "registeredAt": "2024-01-02 03:04:07 +0000"}]},
    {"path": "/Users/tester/Applications/Alpha.app", "bundleID": "com.example.alpha", "extensions": [
      {"name": "AlphaPreview", "bundleID": "com.example.alpha.preview", "version": "3.10",
       "uuid": "44444444-4444-5444-8444-444444444444", "registeredAt": "2024-01-02 03:04:08 +0000"}]},
    {"path": "/Applications/Gamma.app", "bundleID": "com.example.gamma", "extensions": [
      {"name": "Gamma", "bundleID": "com.example.gamma.preview", "version": "2.0", "layout": "flat",
       "uuid": "55555555-5555-5555-8555-555555555555", "registeredAt": "2024-01-02 03:04:09 +0000"}]},
    {"path": "/Applications/Gamma Copy.app", "bundleID": "com.example.gamma", "extensions": [
      {"name": "Gamma", "bundleID": "com.example.gamma.preview", "version": "2",
       "uuid": "66666666-6666-5666-8666-666666666666", "registeredAt": "2024-01-02 03:04:01 +0000"}]},
    {"path": "/Applications/Delta.app", "bundleID": "com.example.delta", "extensions": [
      {"name": "Delta", "bundleID": "com.example.delta.preview", "registered": false}]}
  ],
  "elections": {"com.example.alpha.preview": "use", "com.example.beta.preview": "ignore"}
})";

constexpr const char* kAlpha39 =
    "=    com.example.alpha.preview(3.9)\t11111111-1111-5111-8111-111111111111\t2024-01-02 03:04:05 +0000\t"
    "/Applications/Alpha.app/Contents/PlugIns/AlphaPreview.appex\n";
constexpr const char* kThumb =
    "     com.example.alpha.thumbnail(3.9)\t22222222-2222-5222-8222-222222222222\t2024-01-02 03:04:06 +0000\t"
    "/Applications/Alpha.app/Contents/PlugIns/AlphaThumb.appex\n";
constexpr const char* kBeta =
    "-    com.example.beta.preview(1.0)\t33333333-3333-5333-8333-333333333333\t2024-01-02 03:04:07 +0000\t"
    "/Applications/Beta Viewer.app/Contents/PlugIns/Beta.appex\n";
constexpr const char* kAlpha310 =
    "+    com.example.alpha.preview(3.10)\t44444444-4444-5444-8444-444444444444\t2024-01-02 03:04:08 +0000\t"
    "/Users/tester/Applications/Alpha.app/Contents/PlugIns/AlphaPreview.appex\n";
constexpr const char* kGamma =
    "     com.example.gamma.preview(2.0)\t55555555-5555-5555-8555-555555555555\t2024-01-02 03:04:09 +0000\t"
    "/Applications/Gamma.app/Contents/PlugIns/Gamma.appex\n";
constexpr const char* kGammaCopy =
    "=    com.example.gamma.preview(2)\t66666666-6666-5666-8666-666666666666\t2024-01-02 03:04:01 +0000\t"
    "/Applications/Gamma Copy.app/Contents/PlugIns/Gamma.appex\n";

class PluginkitListing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world_ = new World(kDescription); }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(world_->buildResult().exitCode, 0) << world_->buildResult().err; }

    static World* world_;
};

World* PluginkitListing::world_ = nullptr;

struct ListingCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
};

TEST_F(PluginkitListing, PrintsExactLinesForEachOptionSet) {
    const std::string all = std::string(kAlpha39) + kBeta + kAlpha310 + kGamma + kGammaCopy;
    const ListingCase cases[] = {
        {"the product's listing", {"-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"}, all},
        {"clustered flags, attached value", {"-mDAv", "-pcom.apple.quicklook.preview"}, all},
        {"winners only without -D", {"-m", "-p", "com.apple.quicklook.preview", "-A", "-v"},
         std::string(kBeta) + kAlpha310 + kGamma},
        {"every extension point without -p", {"-m", "-D", "-v"},
         std::string(kAlpha39) + kThumb + kBeta + kAlpha310 + kGamma + kGammaCopy},
        {"another extension point", {"-m", "-p", "com.apple.quicklook.thumbnail", "-v"}, kThumb},
        {"identifier filter", {"-m", "-D", "-i", "com.example.alpha.preview", "-v"},
         std::string(kAlpha39) + kAlpha310},
        {"identifier filter, winner only", {"-m", "-i", "com.example.gamma.preview", "-v"}, kGamma},
        {"short lines without -v", {"-m", "-D", "-p", "com.apple.quicklook.preview"},
         "=    com.example.alpha.preview(3.9)\n"
         "-    com.example.beta.preview(1.0)\n"
         "+    com.example.alpha.preview(3.10)\n"
         "     com.example.gamma.preview(2.0)\n"
         "=    com.example.gamma.preview(2)\n"},
        {"no match", {"-m", "-i", "com.example.delta.preview"}, ""},
        {"unknown extension point", {"-m", "-p", "com.apple.share-services"}, ""},
    };
    for (const ListingCase& c : cases) {
        const RunResult r = world_->pluginkit(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.expected) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST(PluginkitDerivedFields, UuidsAndTimesAreWellFormedDistinctAndStableAcrossBuilds) {
    constexpr const char* kTwo = R"({"apps": [{"path": "/Applications/A.app", "bundleID": "com.example.a", "extensions": [
        {"name": "P", "bundleID": "com.example.a.p"}, {"name": "Q", "bundleID": "com.example.a.q"}]}]})";
    const World first(kTwo);
    const World second(kTwo);
    ASSERT_EQ(first.buildResult().exitCode, 0) << first.buildResult().err;
    ASSERT_EQ(second.buildResult().exitCode, 0) << second.buildResult().err;
    const RunResult a = first.pluginkit({"-m", "-v"});
    EXPECT_EQ(a.out, second.pluginkit({"-m", "-v"}).out);

    const std::regex line(R"((\s{5})(com\.example\.a\.[pq])\(1\.0\)\t([0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})\t)"
                          R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000)\t(/Applications/A\.app/Contents/PlugIns/[PQ]\.appex)\n)");
    std::vector<std::string> uuids;
    for (auto it = std::sregex_iterator(a.out.begin(), a.out.end(), line); it != std::sregex_iterator(); ++it)
        uuids.push_back((*it)[3]);
    ASSERT_EQ(uuids.size(), 2u) << a.out;
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 2);
    EXPECT_NE(uuids[0], uuids[1]);
}

}  // namespace

namespace {

// Bundles of the system carry flags in columns 2 to 4, as the real tool prints some of its
// own extensions; the identifier still starts in column 6.
TEST(PluginkitFlags, SystemBundlesAreListedWithFlagColumns) {
    const World world(R"({"apps": [
        {"path": "/System/Library/Filters.app", "bundleID": "com.apple.filters", "extensions": [
          {"name": "F", "bundleID": "com.apple.InternalFiltersXPC", "version": "2.0"}]},
        {"path": "/Applications/A.app", "bundleID": "com.example.a", "extensions": [
          {"name": "P", "bundleID": "com.example.a.p"}]}],
      "elections": {"com.example.a.p": "use"}})");
    ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;
    EXPECT_EQ(world.pluginkit({"-m", "-p", "com.apple.quicklook.preview"}).out,
              "  H. com.apple.InternalFiltersXPC(2.0)\n"
              "+    com.example.a.p(1.0)\n");
    const RunResult elected = world.pluginkit({"-e", "ignore", "-i", "com.apple.InternalFiltersXPC"});
    ASSERT_EQ(elected.exitCode, 0) << elected.err;
    EXPECT_EQ(world.pluginkit({"-m", "-i", "com.apple.InternalFiltersXPC"}).out,
              "- H. com.apple.InternalFiltersXPC(2.0)\n");
}

}  // namespace
