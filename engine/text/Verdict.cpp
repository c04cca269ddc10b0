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

// Bundle identifiers of the claimants that pass the filter, in claimant order, joined with
// ", ". Not deduplicated: two claimants with one identifier list it twice.
template <class Filter>
std::string joinedIDs(const std::vector<Claimant>& claimants, Filter filter) {
    std::string out;
    bool first = true;
    for (const Claimant& c : claimants) {
        if (!filter(c)) continue;
        if (!first) out += ", ";
        out += c.record.bundleID;
        first = false;
    }
    return out;
}

}  // namespace

std::string noClaimantOfType(std::string_view type) {
    return std::string(kNoClaimantSentence) + " (" + std::string(type) + ") or any type above it.";
}

VerdictDraft draftVerdict(const std::vector<Claimant>& claimants) {
    VerdictDraft draft;
    if (claimants.empty()) return draft;
    draft.noClaimants = false;

    const auto isActive = [](const Claimant& c) { return c.record.state != RegistrationState::ignored; };
    const auto active = std::count_if(claimants.begin(), claimants.end(), isActive);
    if (active == 1) {
        const std::string& id = std::find_if(claimants.begin(), claimants.end(), isActive)->record.bundleID;
        draft.onlyActive = id;
        draft.claimSentence = id + kOneActiveSuffix;
    } else if (active > 1) {
        draft.claimSentence = kSeveralActivePrefix + joinedIDs(claimants, isActive) + kSeveralActiveSuffix;
    } else {
        draft.claimSentence = kNoneActivePrefix + std::to_string(claimants.size()) + kNoneActiveSuffix;
    }

    const auto isStale = [](const Claimant& c) { return hasStalePath(c.record); };
    if (std::any_of(claimants.begin(), claimants.end(), isStale))
        draft.staleSentence = joinedIDs(claimants, isStale) + kStaleSuffix;
    return draft;
}

std::string finishVerdict(const VerdictDraft& draft, const std::vector<Claimant>& claimants,
                          const std::vector<std::string>& servingBundleIDs) {
    if (draft.noClaimants) return std::string(kNoClaimantSentence) + std::string(kFallbackClause);

    std::vector<std::string_view> sentences;
    std::string servingSentence;
    // The probe may see extensions that claim nothing here; the first one that does wins,
    // whatever its election.
    for (const std::string& serving : servingBundleIDs) {
        const bool claims = std::any_of(claimants.begin(), claimants.end(),
                                        [&](const Claimant& c) { return c.record.bundleID == serving; });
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

std::string composeVerdict(const std::vector<Claimant>& claimants,
                           const std::vector<std::string>& servingBundleIDs) {
    return finishVerdict(draftVerdict(claimants), claimants, servingBundleIDs);
}

}  // namespace tessamir
