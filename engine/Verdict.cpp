#include "engine/Verdict.h"

#include <algorithm>

namespace tessamir {
namespace {

constexpr const char* kNoClaimants =
    "No registered Quick Look extension claims this file's type; macOS is likely using its "
    "built-in system fallback preview.";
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
std::string joinedIDs(const std::vector<QLClaimant>& claimants, Filter filter) {
    std::string out;
    bool first = true;
    for (const QLClaimant& c : claimants) {
        if (!filter(c)) continue;
        if (!first) out += ", ";
        out += c.record.bundleID;
        first = false;
    }
    return out;
}

}  // namespace

std::string composeVerdict(const std::vector<QLClaimant>& claimants,
                           const std::vector<std::string>& servingBundleIDs) {
    if (claimants.empty()) return kNoClaimants;

    std::vector<std::string> sentences;

    // The probe may see extensions that claim nothing here; the first one that does wins,
    // whatever its election.
    for (const std::string& serving : servingBundleIDs) {
        const bool claims = std::any_of(claimants.begin(), claimants.end(),
                                        [&](const QLClaimant& c) { return c.record.bundleID == serving; });
        if (claims) {
            sentences.push_back(serving + kServingSuffix);
            break;
        }
    }

    std::vector<const QLClaimant*> active;
    for (const QLClaimant& c : claimants) {
        if (c.record.state != QLRegistrationState::ignored) active.push_back(&c);
    }
    if (active.size() == 1) {
        const std::string& id = active.front()->record.bundleID;
        if (!contains(servingBundleIDs, id)) sentences.push_back(id + kOneActiveSuffix);
    } else if (active.size() > 1) {
        sentences.push_back(kSeveralActivePrefix +
                            joinedIDs(claimants, [](const QLClaimant& c) {
                                return c.record.state != QLRegistrationState::ignored;
                            }) +
                            kSeveralActiveSuffix);
    } else {
        sentences.push_back(kNoneActivePrefix + std::to_string(claimants.size()) + kNoneActiveSuffix);
    }

    const bool anyStale = std::any_of(claimants.begin(), claimants.end(),
                                      [](const QLClaimant& c) { return hasStalePath(c.record); });
    if (anyStale) {
        sentences.push_back(
            joinedIDs(claimants, [](const QLClaimant& c) { return hasStalePath(c.record); }) +
            kStaleSuffix);
    }

    std::string verdict;
    for (const std::string& s : sentences) {
        if (!verdict.empty()) verdict += ' ';
        verdict += s;
    }
    return verdict;
}

}  // namespace tessamir
