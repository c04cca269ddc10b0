#include "engine/RepairPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessamir {
namespace {

Claimant claimant(std::string id, RegistrationState state, std::string path) {
    Claimant c;
    c.record.bundleID = std::move(id);
    c.record.state = state;
    c.record.path = std::move(path);
    return c;
}

constexpr auto enabled = RegistrationState::enabled;
constexpr auto ignored = RegistrationState::ignored;
constexpr auto unmarked = RegistrationState::unmarked;

// Two copies of "b" (an app and an Xcode build), claimant order as the diagnosis sorts it.
const std::vector<Claimant> kClaimants = {claimant("a", enabled, "/Applications/A.app"),
                                            claimant("b", unmarked, "/Applications/B.app"),
                                            claimant("c", unmarked, "/Applications/C.app"),
                                            claimant("b", ignored, "/Users/x/DerivedData/B.app")};

TEST(PlanPrefer, ChoosesTheFirstClaimantWithTheIdentifierAndIgnoresEveryOtherIdentifierInOrder) {
    const auto plan = planPrefer(kClaimants, "b");
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->chosen, kClaimants[1].record);
    EXPECT_EQ(plan->peersToIgnore, (std::vector<ExtensionRecord>{kClaimants[0].record, kClaimants[2].record}));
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
    EXPECT_EQ(peersOf(kClaimants, "a"), (std::vector<ExtensionRecord>{kClaimants[1].record, kClaimants[2].record}));
    // An identifier no claimant has leaves every identifier a peer.
    EXPECT_EQ(peersOf(kClaimants, "z"),
              (std::vector<ExtensionRecord>{kClaimants[0].record, kClaimants[1].record, kClaimants[2].record}));
    EXPECT_TRUE(peersOf({}, "a").empty());
}

TEST(PlanPrefer, ASupersededCopyIsOnePeerWithItsCopyInUse) {
    const std::vector<Claimant> claimants = {claimant("a", enabled, "/Applications/A.app"),
                                             claimant("b", unmarked, "/Applications/B.app"),
                                             claimant("c", ignored, "/Applications/C.app"),
                                             claimant("b", RegistrationState::superseded, "/Users/x/Downloads/B.app")};
    const auto plan = planPrefer(claimants, "c");
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->peersToIgnore, (std::vector<ExtensionRecord>{claimants[0].record, claimants[1].record}));
}

}  // namespace
}  // namespace tessamir
