#include "engine/RepairPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessamir {
namespace {

QLClaimant claimant(std::string id, QLRegistrationState state, std::string path) {
    QLClaimant c;
    c.record.bundleID = std::move(id);
    c.record.state = state;
    c.record.path = std::move(path);
    return c;
}

constexpr auto enabled = QLRegistrationState::enabled;
constexpr auto ignored = QLRegistrationState::ignored;
constexpr auto unmarked = QLRegistrationState::unmarked;

// Two copies of "b" (an app and an Xcode build), claimant order as the diagnosis sorts it.
const std::vector<QLClaimant> kClaimants = {claimant("a", enabled, "/Applications/A.app"),
                                            claimant("b", unmarked, "/Applications/B.app"),
                                            claimant("c", unmarked, "/Applications/C.app"),
                                            claimant("b", ignored, "/Users/x/DerivedData/B.app")};

TEST(PlanPrefer, ChoosesTheFirstClaimantWithTheIdentifierAndIgnoresEveryOtherIdentifierInOrder) {
    const auto plan = planPrefer(kClaimants, "b");
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->chosen, kClaimants[1].record);
    EXPECT_EQ(plan->peersToIgnore, (std::vector<QLExtensionRecord>{kClaimants[0].record, kClaimants[2].record}));
}

TEST(PlanPrefer, TheOnlyClaimantHasNoPeers) {
    const auto plan = planPrefer({kClaimants[2]}, "c");
    ASSERT_TRUE(plan.has_value());
    EXPECT_TRUE(plan->peersToIgnore.empty());
}

TEST(PlanPrefer, NothingWhenNoClaimantHasTheIdentifier) {
    for (const char* id : {"d", "", "B", "b "}) EXPECT_EQ(planPrefer(kClaimants, id), std::nullopt) << id;
    EXPECT_EQ(planPrefer({}, "a"), std::nullopt);
}

// Elections belong to the identifier: two copies of "b" are one peer, its first claimant.
TEST(PeersOf, EveryOtherIdentifierOnceInClaimantOrder) {
    EXPECT_EQ(peersOf(kClaimants, "a"), (std::vector<QLExtensionRecord>{kClaimants[1].record, kClaimants[2].record}));
    // An identifier no claimant has leaves every identifier a peer.
    EXPECT_EQ(peersOf(kClaimants, "z"),
              (std::vector<QLExtensionRecord>{kClaimants[0].record, kClaimants[1].record, kClaimants[2].record}));
    EXPECT_TRUE(peersOf({}, "a").empty());
}

TEST(PlanPrefer, ASupersededCopyIsOnePeerWithItsCopyInUse) {
    const std::vector<QLClaimant> claimants = {claimant("a", enabled, "/Applications/A.app"),
                                             claimant("b", unmarked, "/Applications/B.app"),
                                             claimant("c", ignored, "/Applications/C.app"),
                                             claimant("b", QLRegistrationState::superseded, "/Users/x/Downloads/B.app")};
    const auto plan = planPrefer(claimants, "c");
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->peersToIgnore, (std::vector<QLExtensionRecord>{claimants[0].record, claimants[1].record}));
}

}  // namespace
}  // namespace tessamir
