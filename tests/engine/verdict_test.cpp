#include "engine/text/Verdict.h"

#include <gtest/gtest.h>

namespace tessamir {
namespace {

using State = QLRegistrationState;

QLClaimant claimant(std::string id, State state,
                    std::optional<std::string> path = "/Applications/Viewer.app/Contents/PlugIns/Preview.appex") {
    return {{std::move(id), state, "1.0", std::move(path)}, {"public.plain-text"}, {"public.plain-text"}};
}

const std::string kNoClaimants =
    "No registered Quick Look extension claims this file's type; macOS is likely using its built-in system "
    "fallback preview.";

// Twelve extensions, all ignored.
std::vector<QLClaimant> twelveIgnored() {
    std::vector<QLClaimant> claimants;
    for (int i = 0; i < 12; ++i) claimants.push_back(claimant("A" + std::to_string(i) + ".x", State::ignored));
    return claimants;
}

struct VerdictCase {
    const char* name;
    std::vector<QLClaimant> claimants;
    std::vector<std::string> serving;
    std::string expected;
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class ComposeVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ComposeVerdict, ProducesExpectedSentences) {
    const VerdictCase& c = GetParam();
    EXPECT_EQ(composeVerdict(c.claimants, c.serving), c.expected);
}

// Drafted once before the probe answers, then finished with whichever list it gives.
TEST_P(ComposeVerdict, ADraftServesAnyServingList) {
    const VerdictCase& c = GetParam();
    const VerdictDraft draft = draftVerdict(c.claimants);
    EXPECT_EQ(finishVerdict(draft, c.claimants, {}), composeVerdict(c.claimants, {}));
    EXPECT_EQ(finishVerdict(draft, c.claimants, c.serving), c.expected);
}

const VerdictCase kCases[] = {
    {"NoClaimantsNoProbe", {}, {}, kNoClaimants},
    {"NoClaimantsEvenWhenSomethingServes", {}, {"A.x"}, kNoClaimants},
    {"OneActiveNothingServing",
     {claimant("A.x", State::enabled)},
     {},
     "A.x is the only active claimant and is likely handling previews for this file."},
    {"OneUnmarkedIsActive",
     {claimant("A.x", State::unmarked)},
     {"Other.x"},
     "A.x is the only active claimant and is likely handling previews for this file."},
    {"OneActiveServingSuppressesClaimSentence",
     {claimant("A.x", State::enabled)},
     {"A.x"},
     "A.x is currently serving the open preview."},
    {"IgnoredClaimantServingOtherIsOnlyActive",
     {claimant("A.x", State::enabled), claimant("B.x", State::ignored)},
     {"B.x"},
     "B.x is currently serving the open preview. "
     "A.x is the only active claimant and is likely handling previews for this file."},
    {"OnlyActiveSuppressedWhenAnywhereInServingList",
     {claimant("A.x", State::enabled), claimant("B.x", State::ignored)},
     {"B.x", "A.x"},
     "B.x is currently serving the open preview."},
    {"NonClaimantInServingListSkipped",
     {claimant("A.x", State::enabled), claimant("B.x", State::unmarked)},
     {"X.x", "B.x"},
     "B.x is currently serving the open preview. "
     "Multiple extensions can preview this file (A.x, B.x); this is a conflict. Use Prefer to pick one "
     "and ignore the rest."},
    {"FirstServingInProbeOrderNotClaimantOrder",
     {claimant("B.x", State::enabled), claimant("A.x", State::unmarked)},
     {"A.x", "B.x", "A.x"},
     "A.x is currently serving the open preview. "
     "Multiple extensions can preview this file (B.x, A.x); this is a conflict. Use Prefer to pick one "
     "and ignore the rest."},
    {"ServingListWithoutClaimantGivesNoServingSentence",
     {claimant("A.x", State::enabled), claimant("B.x", State::enabled)},
     {"X.x", "Y.x"},
     "Multiple extensions can preview this file (A.x, B.x); this is a conflict. Use Prefer to pick one "
     "and ignore the rest."},
    {"ConflictListLeavesIgnoredOut",
     {claimant("A.x", State::enabled), claimant("B.x", State::unmarked), claimant("C.x", State::ignored)},
     {},
     "Multiple extensions can preview this file (A.x, B.x); this is a conflict. Use Prefer to pick one "
     "and ignore the rest."},
    // Copies of one identifier are one extension to the verdict.
    {"SameIdTwiceIsOneActiveClaimant",
     {claimant("A.x", State::enabled), claimant("A.x", State::enabled)},
     {"A.x"},
     "A.x is currently serving the open preview."},
    {"SameIdTwiceInAConflictIsNamedOnce",
     {claimant("A.x", State::enabled), claimant("B.x", State::unmarked), claimant("A.x", State::unmarked)},
     {},
     "Multiple extensions can preview this file (A.x, B.x); this is a conflict. Use Prefer to pick one "
     "and ignore the rest."},
    {"SupersededCopyIsNeverActive",
     {claimant("A.x", State::enabled), claimant("B.x", State::superseded, "/Users/me/Downloads/B.app/Contents/PlugIns/B.appex")},
     {},
     "A.x is the only active claimant and is likely handling previews for this file. "
     "B.x appear to be registered from a stale (non-/Applications) location; reinstalling to "
     "/Applications may fix registration issues."},
    {"SupersededCopyBesideItsCopyInUse",
     {claimant("A.x", State::unmarked), claimant("B.x", State::enabled), claimant("A.x", State::superseded)},
     {"A.x"},
     "A.x is currently serving the open preview. "
     "Multiple extensions can preview this file (A.x, B.x); this is a conflict. Use Prefer to pick one "
     "and ignore the rest."},
    {"AllIgnored",
     {claimant("A.x", State::ignored), claimant("B.x", State::ignored)},
     {},
     "All 2 claimant(s) for this file type are ignored; macOS is likely using its built-in system fallback "
     "preview."},
    {"AllIgnoredButOneSeenServing",
     {claimant("A.x", State::ignored)},
     {"A.x"},
     "A.x is currently serving the open preview. "
     "All 1 claimant(s) for this file type are ignored; macOS is likely using its built-in system fallback "
     "preview."},
    {"AllIgnoredCountInDecimal",
     twelveIgnored(),
     {},
     "All 12 claimant(s) for this file type are ignored; macOS is likely using its built-in system fallback "
     "preview."},
    {"StaleListsEveryStateInClaimantOrder",
     {claimant("A.x", State::enabled, "/Users/me/Applications/A.app/Contents/PlugIns/A.appex"),
      claimant("B.x", State::ignored, "/Applications/Sub/DerivedData/B.app/Contents/PlugIns/B.appex")},
     {},
     "A.x is the only active claimant and is likely handling previews for this file. "
     "A.x, B.x appear to be registered from a stale (non-/Applications) location; reinstalling to "
     "/Applications may fix registration issues."},
    {"ClaimantWithoutPathNeverStale",
     {claimant("A.x", State::enabled, std::nullopt),
      claimant("B.x", State::unmarked, "/System/Library/B.appex")},
     {},
     "Multiple extensions can preview this file (A.x, B.x); this is a conflict. Use Prefer to pick one "
     "and ignore the rest. "
     "B.x appear to be registered from a stale (non-/Applications) location; reinstalling to "
     "/Applications may fix registration issues."},
    {"NoStaleSentenceWithoutStalePaths",
     {claimant("A.x", State::enabled, std::nullopt), claimant("B.x", State::ignored)},
     {},
     "A.x is the only active claimant and is likely handling previews for this file."},
    {"AllFourSentencesAndDuplicateStale",
     {claimant("A.x", State::enabled, "/Users/me/DerivedData/A.appex"),
      claimant("B.x", State::unmarked),
      claimant("A.x", State::ignored, "/applications/A.appex")},
     {"B.x"},
     "B.x is currently serving the open preview. "
     "Multiple extensions can preview this file (A.x, B.x); this is a conflict. Use Prefer to pick one "
     "and ignore the rest. "
     "A.x appear to be registered from a stale (non-/Applications) location; reinstalling to "
     "/Applications may fix registration issues."},
    {"AllIgnoredCountsIdentifiersOnce",
     {claimant("A.x", State::ignored), claimant("B.x", State::ignored), claimant("A.x", State::ignored)},
     {},
     "All 2 claimant(s) for this file type are ignored; macOS is likely using its built-in system fallback "
     "preview."},
    {"AllIgnoredAndStale",
     {claimant("A.x", State::ignored, "/Volumes/Build/A.appex"), claimant("B.x", State::ignored)},
     {},
     "All 2 claimant(s) for this file type are ignored; macOS is likely using its built-in system fallback "
     "preview. "
     "A.x appear to be registered from a stale (non-/Applications) location; reinstalling to "
     "/Applications may fix registration issues."},
    {"ServingComparisonIsCaseSensitive",
     {claimant("com.example.Viewer", State::enabled)},
     {"com.example.viewer"},
     "com.example.Viewer is the only active claimant and is likely handling previews for this file."},
};

INSTANTIATE_TEST_SUITE_P(Cases, ComposeVerdict, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessamir
