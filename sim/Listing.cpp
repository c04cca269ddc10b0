#include "sim/Listing.h"


namespace tessamir::sim {
namespace {

bool matches(const Registration& r, const ListingOptions& options) {
    if (options.extensionPoint && r.extensionPoint != *options.extensionPoint) return false;
    if (options.identifier && r.bundleID != *options.identifier) return false;
    return true;
}

// A superseded copy shows "=" in place of a mark, as the real tool's listing does; the
// election of its identifier shows on the copy in use.
char markOf(const Registry& registry, const Registration& r, bool superseded) {
    if (superseded) return '=';
    const auto it = registry.elections.find(r.bundleID);
    if (it == registry.elections.end()) return ' ';
    return it->second == Election::use ? '+' : '-';
}

// Columns 2 to 4: flags the real tool shows for some of the system's own extensions; here
// every bundle under /System/ carries "H.".
std::string_view flagsOf(const Registration& r) { return r.path.starts_with("/System/") ? " H." : "   "; }

}  // namespace

std::optional<std::size_t> copyInUse(const Registry& registry, const std::string& bundleID,
                                       const std::optional<std::string>& extensionPoint) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < registry.registrations.size(); ++i) {
        const Registration& r = registry.registrations[i];
        if (r.bundleID != bundleID || (extensionPoint && r.extensionPoint != *extensionPoint)) continue;
        // Timestamps of one shape and offset compare as text; a tie goes to the later one.
        if (!best || r.registeredAt >= registry.registrations[*best].registeredAt) best = i;
    }
    return best;
}

std::string formatListing(const Registry& registry, const ListingOptions& options) {
    std::string out;
    for (std::size_t i = 0; i < registry.registrations.size(); ++i) {
        const Registration& r = registry.registrations[i];
        if (!matches(r, options)) continue;
        const bool superseded = copyInUse(registry, r.bundleID, options.extensionPoint) != i;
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
