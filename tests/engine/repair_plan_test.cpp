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

TEST(PeersOf, EveryClaimantWithAnotherIdentifierInClaimantOrder) {
    EXPECT_EQ(peersOf(kClaimants, "a"),
              (std::vector<ExtensionRecord>{kClaimants[1].record, kClaimants[2].record, kClaimants[3].record}));
    // An identifier no claimant has leaves every claimant a peer.
    EXPECT_EQ(peersOf(kClaimants, "z").size(), kClaimants.size());
    EXPECT_TRUE(peersOf({}, "a").empty());
}

}  // namespace
}  // namespace tessamir
