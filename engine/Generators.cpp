#include "engine/Generators.h"

#include <algorithm>
#include <tuple>

#include "engine/text/TextTrim.h"
#include "platform/Utf8.h"

namespace tessamir {
namespace {

constexpr std::string_view kArrow = " -> ";
constexpr std::string_view kLoaded = " - loaded";

bool hasBlank(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Where the parenthesised group that closes the text opens, or npos.
std::size_t openingOfLastGroup(std::string_view text) {
    if (text.empty() || text.back() != ')') return std::string_view::npos;
    std::size_t depth = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == ')') ++depth;
        else if (text[i] == '(' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<QLGenerator> parseGeneratorLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!utf8::isValid(line)) return std::nullopt;
    line = trimBlanks(line);
    const std::size_t arrow = line.find(kArrow);
    if (arrow == std::string_view::npos) return std::nullopt;
    const std::string_view type = line.substr(0, arrow);
    if (type.empty() || hasBlank(type)) return std::nullopt;

    std::string_view rest = trimBlanks(line.substr(arrow + kArrow.size()));
    QLGenerator generator;
    generator.type = std::string(type);
    const std::size_t open = openingOfLastGroup(rest);
    if (open != std::string_view::npos && open > 0 && rest[open - 1] == ' ') {
        std::string_view version = rest.substr(open + 1, rest.size() - open - 2);
        if (version.ends_with(kLoaded)) {
            generator.loaded = true;
            version.remove_suffix(kLoaded.size());
        } else if (version == kLoaded.substr(1)) {
            generator.loaded = true;
            version = {};
        }
        version = trimBlanks(version);
        if (!version.empty()) generator.version = std::string(version);
        rest = trimBlanks(rest.substr(0, open));
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    generator.path = std::string(rest);
    return generator;
}

std::vector<QLGenerator> parseGeneratorListing(std::string_view text) {
    std::vector<QLGenerator> generators;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (auto generator = parseGeneratorLine(line)) generators.push_back(std::move(*generator));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return generators;
}

std::vector<QLGeneratorMatch> matchGenerators(const std::vector<QLGenerator>& generators,
                                              const std::vector<std::string>& typeTree,
                                              const std::vector<std::size_t>& levels) {
    struct Found {
        QLGeneratorMatch match;
        std::size_t index;  // in the tree
    };
    std::vector<Found> found;
    for (const QLGenerator& generator : generators) {
        const auto at = std::find(typeTree.begin(), typeTree.end(), generator.type);
        if (at == typeTree.end()) continue;
        const auto index = static_cast<std::size_t>(at - typeTree.begin());
        found.push_back({{generator, levels.size() > index ? levels[index] : index}, index});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.match.matchDepth, a.index) < std::tie(b.match.matchDepth, b.index);
    });
    std::vector<QLGeneratorMatch> matches;
    for (Found& f : found) matches.push_back(std::move(f.match));
    return matches;
}

}  // namespace tessamir
