// Any bytes as the output of `qlmanage -m plugins`: the parser must never crash, and every
// generator it yields must keep the invariants its callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Generators.h"
#include "platform/Utf8.h"

using namespace tessamir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto generators = parseGeneratorListing(text);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (generators.size() > lines) std::abort();
    std::vector<std::string> tree;
    for (const QLGenerator& g : generators) {
        if (g.type.empty() || g.type.find_first_of(" \t\n") != std::string::npos) std::abort();
        if (g.path.empty() || g.path.front() != '/' || g.path.find('\n') != std::string::npos) std::abort();
        if (g.version && g.version->empty()) std::abort();
        // Only whole valid lines are taken, so every text is valid UTF-8 (safe to put in JSON).
        if (!utf8::isValid(g.type) || !utf8::isValid(g.path) || (g.version && !utf8::isValid(*g.version))) std::abort();
        tree.push_back(g.type);
    }
    const auto matches = matchGenerators(generators, tree);
    if (matches.size() != generators.size()) std::abort();
    for (std::size_t i = 1; i < matches.size(); ++i)
        if (matches[i - 1].matchDepth > matches[i].matchDepth) std::abort();
    return 0;
}
