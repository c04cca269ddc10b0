#include "engine/text/Verdict.h"

#include <algorithm>
#include <string_view>

namespace tessamir {
namespace {

constexpr std::string_view kFallbackClause = "; macOS is likely using its built-in system fallback preview.";
constexpr const char* kServingSuffix = " is currently serving the open preview.";
constexpr const char* kOneActiveSuffix =
    " is the only active claimant and is likely handling previews for this file.";
constexpr const char* kSeveralActivePrefix = "Multiple extensions can preview this file (";
constexpr const char* kSeveralActiveSuffix =
    "); this is a conflict. Use Prefer to pick one and ignore the rest.";
constexpr const char* kNoneActivePrefix = "All ";
constexpr const char* kNoneActiveSuffix =
    " claimant(s) for this file type are ignored; macOS is likely using its built-in system "
    "fallback preview.";
constexpr const char* kStaleSuffix =
    " appear to be registered from a stale (non-/Applications) location; reinstalling to "
    "/Applications may fix registration issues.";

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Bundle identifiers of the claimants that pass the filter, in claimant order, each once:
// copies of one extension are one identifier to the registry and to the reader.
template <class Filter>
std::vector<std::string_view> identifiers(const std::vector<QLClaimant>& claimants, Filter filter) {
    std::vector<std::string_view> ids;
    for (const QLClaimant& c : claimants)
        if (filter(c) && std::find(ids.begin(), ids.end(), c.record.bundleID) == ids.end())
            ids.push_back(c.record.bundleID);
    return ids;
}

std::string joined(const std::vector<std::string_view>& ids) {
    std::string out;
    for (std::string_view id : ids) {
        if (!out.empty()) out += ", ";
        out += id;
    }
    return out;
}

}  // namespace

std::string noClaimantOfType(std::string_view type) {
    return std::string(kNoClaimantSentence) + " (" + std::string(type) + ") or any type above it.";
}

VerdictDraft draftVerdict(const std::vector<QLClaimant>& claimants) {
    VerdictDraft draft;
    if (claimants.empty()) return draft;
    draft.noClaimants = false;

    // A superseded copy never serves: only the copy in use of an identifier can be active.
    const auto isActive = [](const QLClaimant& c) {
        return c.record.state == QLRegistrationState::enabled || c.record.state == QLRegistrationState::unmarked;
    };
    const std::vector<std::string_view> active = identifiers(claimants, isActive);
    if (active.size() == 1) {
        draft.onlyActive = std::string(active.front());
        draft.claimSentence = *draft.onlyActive + kOneActiveSuffix;
    } else if (active.size() > 1) {
        draft.claimSentence = kSeveralActivePrefix + joined(active) + kSeveralActiveSuffix;
    } else {
        const std::size_t all = identifiers(claimants, [](const QLClaimant&) { return true; }).size();
        draft.claimSentence = kNoneActivePrefix + std::to_string(all) + kNoneActiveSuffix;
    }

    const std::vector<std::string_view> stale = identifiers(claimants, [](const QLClaimant& c) { return hasStalePath(c.record); });
    if (!stale.empty()) draft.staleSentence = joined(stale) + kStaleSuffix;
    return draft;
}

std::string finishVerdict(const VerdictDraft& draft, const std::vector<QLClaimant>& claimants,
                          const std::vector<std::string>& servingBundleIDs) {
    if (draft.noClaimants) return std::string(kNoClaimantSentence) + std::string(kFallbackClause);

    std::vector<std::string_view> sentences;
    std::string servingSentence;
    // The probe may see extensions that claim nothing here; the first one that does wins,
    // whatever its election.
    for (const std::string& serving : servingBundleIDs) {
        const bool claims = std::any_of(claimants.begin(), claimants.end(),
                                        [&](const QLClaimant& c) { return c.record.bundleID == serving; });
        if (claims) {
            servingSentence = serving + kServingSuffix;
            sentences.push_back(servingSentence);
            break;
        }
    }
    if (!draft.onlyActive || !contains(servingBundleIDs, *draft.onlyActive)) sentences.push_back(draft.claimSentence);
    if (!draft.staleSentence.empty()) sentences.push_back(draft.staleSentence);

    std::size_t length = 0;
    for (std::string_view sentence : sentences) length += sentence.size() + 1;
    std::string verdict;
    verdict.reserve(length);
    for (std::string_view sentence : sentences) {
        if (!verdict.empty()) verdict += ' ';
        verdict += sentence;
    }
    return verdict;
}

std::string composeVerdict(const std::vector<QLClaimant>& claimants,
                           const std::vector<std::string>& servingBundleIDs) {
    return finishVerdict(draftVerdict(claimants), claimants, servingBundleIDs);
}

}  // namespace tessamir
