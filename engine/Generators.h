#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessamir {

// An older .qlgenerator plug-in as `qlmanage -m plugins` lists it: one type it previews.
struct QLGenerator {
    std::string type;
    std::string path;
    std::optional<std::string> version;  // without " - loaded"; absent when the line gives none
    bool loaded = false;                  // the version ended in " - loaded"
    friend bool operator==(const QLGenerator&, const QLGenerator&) = default;
};

// A generator whose type is in a file's type tree, at matchDepth: the type's level.
struct QLGeneratorMatch {
    QLGenerator generator;
    std::size_t matchDepth = 0;
    friend bool operator==(const QLGeneratorMatch&, const QLGeneratorMatch&) = default;
};

// The generator of one line "  TYPE -> PATH (VERSION)": the last parenthesised group is the
// version (the path may hold blanks and parentheses); without one the rest is the path.
// Nothing for a header line, a line in another shape or one that is not UTF-8.
std::optional<QLGenerator> parseGeneratorLine(std::string_view line);

// Every generator line of the tool's output, in its order.
std::vector<QLGenerator> parseGeneratorListing(std::string_view text);

// The generators whose type is in the tree (compared exactly), most specific first: by the
// level of their type (levels per tree entry; without them, positions count), then by tree
// order, then in the tool's order.
std::vector<QLGeneratorMatch> matchGenerators(const std::vector<QLGenerator>& generators,
                                              const std::vector<std::string>& typeTree,
                                              const std::vector<std::size_t>& levels = {});

}  // namespace tessamir
