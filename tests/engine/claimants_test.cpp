#include "engine/Claimants.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tessamir {
namespace {

using State = QLRegistrationState;
using Types = std::vector<std::string>;

// Where a test's extension lies unless it says otherwise; the table is keyed by it.
std::string bundleOf(const std::string& id) { return "/Applications/" + id + ".app/Contents/PlugIns/P.appex"; }

QLExtensionRecord rec(std::string id, State state = State::enabled) {
    std::string path = bundleOf(id);
    return {std::move(id), state, "1.0", std::move(path)};
}
QLExtensionRecord rec(std::string id, State state, std::optional<std::string> path) {
    return {std::move(id), state, "1.0", std::move(path)};
}

// T is the file's own type, S1 and S2 two of its supertypes, U unrelated.
const std::string T = "net.daringfireball.markdown";
const std::string S1 = "public.plain-text";
const std::string S2 = "public.text";
const std::string U = "public.image";
const Types kTree = {T, S1, S2};

TEST(StateRank, EnabledBeforeUnmarkedBeforeIgnored) {
    EXPECT_EQ(stateRank(State::enabled), 0);
    EXPECT_EQ(stateRank(State::unmarked), 1);
    EXPECT_EQ(stateRank(State::ignored), 2);
}

struct MakeCase {
    const char* name;
    State state;
    std::optional<Types> declared;  // nothing: no table entry
    Types tree;
    std::optional<Types> matched;   // nothing: not a claimant
};
void PrintTo(const MakeCase& c, std::ostream* os) { *os << c.name; }

class MakeClaimant : public ::testing::TestWithParam<MakeCase> {};

TEST_P(MakeClaimant, MatchesMostSpecificDeclaredTreeEntry) {
    const MakeCase& c = GetParam();
    const QLExtensionRecord record = rec("com.example.viewer", c.state);
    SupportedTypesTable table;
    if (c.declared) table[*record.path] = *c.declared;
    table[bundleOf("com.example.other")] = {T, S1, S2};  // another bundle's entry never leaks in

    const std::optional<QLClaimant> claimant = makeClaimant(record, table, c.tree);
    if (!c.matched) {
        EXPECT_EQ(claimant, std::nullopt);
        return;
    }
    ASSERT_TRUE(claimant.has_value());
    EXPECT_EQ(claimant->record, record);
    EXPECT_EQ(claimant->matchedUTIs, *c.matched);
    EXPECT_EQ(claimant->allClaimedUTIs, *c.declared);
    EXPECT_EQ(claimant->id(), "com.example.viewer");
}

const MakeCase kMakeCases[] = {
    {"EmptyTree", State::enabled, Types{T, S1}, {}, std::nullopt},
    {"NoTableEntry", State::enabled, std::nullopt, kTree, std::nullopt},
    {"EmptyDeclaration", State::enabled, Types{}, kTree, std::nullopt},
    {"OnlyUnrelatedTypes", State::enabled, Types{U, "public.movie"}, kTree, std::nullopt},
    {"OwnTypeAndSupertype", State::enabled, Types{T, S1}, kTree, Types{T}},
    {"SupertypeDeclaredFirstStillMatchesOwnType", State::enabled, Types{S1, T}, kTree, Types{T}},
    {"TwoSupertypesFirstInTreeWins", State::enabled, Types{S2, S1}, kTree, Types{S1}},
    {"TwoSupertypesOtherTreeOrder", State::enabled, Types{S2, S1}, Types{T, S2, S1}, Types{S2}},
    {"UnrelatedTypeKeptInDeclaration", State::enabled, Types{U, T}, kTree, Types{T}},
    {"IgnoredRegistrationClaims", State::ignored, Types{T}, kTree, Types{T}},
    {"UnmarkedRegistrationClaims", State::unmarked, Types{S2}, kTree, Types{S2}},
    {"CaseDiffersNoMatch", State::enabled, Types{"net.daringfireball.Markdown", "Public.Text"}, kTree,
     std::nullopt},
    {"DuplicateDeclarationMatchesOnce", State::enabled, Types{T, T, S1}, kTree, Types{T}},
    {"RepeatedTreeEntryCountedPerOccurrence", State::enabled, Types{S1}, Types{T, S1, S2, S1}, Types{S1, S1}},
    {"OneElementTreeExactIdentifier", State::enabled, Types{U, "com.example.custom"},
     Types{"com.example.custom"}, Types{"com.example.custom"}},
    {"OneElementTreeSupertypeDoesNotMatch", State::enabled, Types{S1}, Types{"com.example.custom"},
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, MakeClaimant, ::testing::ValuesIn(kMakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> ids(const std::vector<QLClaimant>& claimants) {
    std::vector<std::string> out;
    for (const QLClaimant& c : claimants) out.push_back(c.id());
    return out;
}

TEST(FindClaimants, StableSortByStateRankOnly) {
    // Identifiers deliberately not in alphabetical order of their expected position.
    const std::vector<QLExtensionRecord> records = {
        rec("com.example.a", State::ignored),  rec("com.example.b", State::unmarked),
        rec("com.example.z", State::enabled),  rec("com.example.d", State::enabled),
        rec("com.example.e", State::unmarked),
    };
    SupportedTypesTable table;
    table[bundleOf("com.example.a")] = {T};
    table[bundleOf("com.example.b")] = {S2};      // a less specific match does not move it
    table[bundleOf("com.example.z")] = {S1, T};
    table[bundleOf("com.example.d")] = {T};
    table[bundleOf("com.example.e")] = {T, S1, S2};
    const std::vector<QLClaimant> claimants = findClaimants(records, kTree, table);
    EXPECT_EQ(ids(claimants), (std::vector<std::string>{"com.example.z", "com.example.d", "com.example.b",
                                                         "com.example.e", "com.example.a"}));
}

TEST(FindClaimants, NonClaimantsDropOutAndOrderStays) {
    const std::vector<QLExtensionRecord> records = {
        rec("com.example.image", State::enabled), rec("com.example.one", State::unmarked),
        rec("com.example.none", State::enabled),  rec("com.example.two", State::unmarked),
    };
    SupportedTypesTable table;
    table[bundleOf("com.example.image")] = {U};
    table[bundleOf("com.example.one")] = {S1};
    table[bundleOf("com.example.two")] = {T};
    EXPECT_EQ(ids(findClaimants(records, kTree, table)),
              (std::vector<std::string>{"com.example.one", "com.example.two"}));
}

TEST(FindClaimants, EmptyTreeOrEmptyInventoryGiveNone) {
    SupportedTypesTable table;
    table[bundleOf("com.example.a")] = {T, S1, S2, U};
    EXPECT_TRUE(findClaimants({rec("com.example.a")}, {}, table).empty());
    EXPECT_TRUE(findClaimants({}, kTree, table).empty());
}

TEST(FindClaimants, DuplicateRecordsGiveTwoClaimantsWithOneId) {
    const QLExtensionRecord installed = rec("com.example.a", State::ignored, "/Applications/A.app/x.appex");
    const QLExtensionRecord build = rec("com.example.a", State::enabled, "/Users/me/DerivedData/A.app/x.appex");
    SupportedTypesTable table;
    table[*installed.path] = {U, S1};
    table[*build.path] = {U, S1};
    const std::vector<QLClaimant> claimants = findClaimants({installed, build}, kTree, table);
    ASSERT_EQ(claimants.size(), 2u);
    EXPECT_EQ(claimants[0], (QLClaimant{build, {S1}, {U, S1}}));
    EXPECT_EQ(claimants[1], (QLClaimant{installed, {S1}, {U, S1}}));
    EXPECT_EQ(claimants[0].id(), claimants[1].id());
}

TEST(QLClaimantValue, EqualityAndHashCoverEveryField) {
    const QLClaimant base{rec("com.example.a"), {T}, {T, S1}};
    const std::vector<QLClaimant> variants = {
        {rec("com.example.b"), {T}, {T, S1}},
        {rec("com.example.a", State::ignored), {T}, {T, S1}},
        {rec("com.example.a"), {S1}, {T, S1}},
        {rec("com.example.a"), {T, T}, {T, S1}},
        {rec("com.example.a"), {T}, {S1, T}},
        {rec("com.example.a"), {T}, {T}},
        {rec("com.example.a"), {}, {T, T, S1}},  // same strings, split differently
    };
    const std::hash<QLClaimant> hash;
    EXPECT_EQ(base, (QLClaimant{rec("com.example.a"), {T}, {T, S1}}));
    EXPECT_EQ(hash(base), hash(QLClaimant{rec("com.example.a"), {T}, {T, S1}}));
    std::unordered_set<QLClaimant> set{base};
    for (const QLClaimant& v : variants) {
        EXPECT_NE(v, base);
        set.insert(v);
    }
    set.insert(base);
    EXPECT_EQ(set.size(), variants.size() + 1);
}

}  // namespace
}  // namespace tessamir
