#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Claimants.h"

namespace tessamir {

// Nothing claims the file: one statement, composed here for every place that says it (the
// verdict, the explanation, the command line's refusal to prefer, the window's line).
inline constexpr std::string_view kNoClaimantSentence = "No registered Quick Look extension claims this file's type";
// The window's line where the claimant table would be, in the table's own words.
inline constexpr std::string_view kNoClaimantsTableLine = "No registered preview extensions claim this file's type.";
// The explanation's sentence, with the file's own type.
std::string noClaimantOfType(std::string_view type);

// The one-paragraph explanation of who previews the file: sentences joined by one blank.
// servingBundleIDs are the probe's identifiers in its order (empty when no probe ran).
std::string composeVerdict(const std::vector<QLClaimant>& claimants,
                           const std::vector<std::string>& servingBundleIDs);

// The sentences that do not depend on who serves the preview, worked out from the claimants
// alone: a diagnosis drafts them while the preview settles and finishes the verdict once the
// probe has answered.
struct VerdictDraft {
    bool noClaimants = true;
    std::string claimSentence;              // empty when there is none
    std::optional<std::string> onlyActive;  // the one active claimant, whose sentence a serving one replaces
    std::string staleSentence;              // empty when there is none
};
VerdictDraft draftVerdict(const std::vector<QLClaimant>& claimants);
// composeVerdict(claimants, servingBundleIDs), for the claimants draft was made from.
std::string finishVerdict(const VerdictDraft& draft, const std::vector<QLClaimant>& claimants,
                          const std::vector<std::string>& servingBundleIDs);

}  // namespace tessamir
