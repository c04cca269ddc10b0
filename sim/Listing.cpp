#include "sim/Listing.h"

#include <string_view>
#include <unordered_map>


namespace tessamir::sim {
namespace {

bool matches(const Registration& r, const ListingOptions& options) {
    if (options.extensionPoint && r.extensionPoint != *options.extensionPoint) return false;
    if (options.identifier && r.bundleID != *options.identifier) return false;
    return true;
}

// A superseded copy shows "=" in place of a mark, as the real tool does (pluginkit(8): "= indicates
// that the plug-in is superseded by another plug-in"); the
// election of its identifier shows on the copy in use.
char markOf(const Registry& registry, const Registration& r, bool superseded) {
    if (superseded) return '=';
    const auto it = registry.elections.find(r.bundleID);
    if (it == registry.elections.end()) return ' ';
    return it->second == Election::use ? '+' : '-';
}

// Whether candidate, listed after current, supersedes it: registered at the same time or
// later. Timestamps of one shape and offset compare as text.
bool supersedes(const Registration& candidate, const Registration& current) {
    return candidate.registeredAt >= current.registeredAt;
}

// Columns 2 to 4: flags the real tool shows for some of the system's own extensions; here
// every bundle under /System/ carries "H.".
std::string_view flagsOf(const Registration& r) { return r.path.starts_with("/System/") ? " H." : "   "; }

}  // namespace

std::optional<std::size_t> winningCopy(const Registry& registry, const std::string& bundleID,
                                       const std::optional<std::string>& extensionPoint) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < registry.registrations.size(); ++i) {
        const Registration& r = registry.registrations[i];
        if (r.bundleID != bundleID || (extensionPoint && r.extensionPoint != *extensionPoint)) continue;
        if (!best || supersedes(r, registry.registrations[*best])) best = i;
    }
    return best;
}

std::vector<bool> winningCopies(const Registry& registry, const std::optional<std::string>& extensionPoint) {
    const std::vector<Registration>& all = registry.registrations;
    std::unordered_map<std::string_view, std::size_t> best;
    best.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Registration& r = all[i];
        if (extensionPoint && r.extensionPoint != *extensionPoint) continue;
        const auto [it, first] = best.try_emplace(r.bundleID, i);
        if (!first && supersedes(r, all[it->second])) it->second = i;
    }
    std::vector<bool> winners(all.size(), false);
    for (const auto& [id, index] : best) winners[index] = true;
    return winners;
}

std::string formatListing(const Registry& registry, const ListingOptions& options) {
    std::string out;
    const std::vector<bool> winners = winningCopies(registry, options.extensionPoint);
    for (std::size_t i = 0; i < registry.registrations.size(); ++i) {
        const Registration& r = registry.registrations[i];
        if (!matches(r, options)) continue;
        const bool superseded = !winners[i];
        if (superseded && !options.everyCopy) continue;
        out += markOf(registry, r, superseded);
        out += flagsOf(r);
        out += ' ';
        out += r.bundleID;
        out += '(';
        out += r.version;
        out += ')';
        if (options.verbose) {
            out += '\t';
            out += r.uuid;
            out += '\t';
            out += r.registeredAt;
            out += '\t';
            out += r.path;
        }
        out += '\n';
    }
    return out;
}

}  // namespace tessamir::sim
