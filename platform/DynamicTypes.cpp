#include "platform/DynamicTypes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace tessamir {
namespace {

constexpr std::string_view kPrefix = "dyn.a";
constexpr std::string_view kAlphabet = "abcdefghkmnpqrstuvwxyz0123456789";

// The conformance codes of the "0=" key.
constexpr std::array<std::pair<char, std::string_view>, 8> kParentCodes = {{
    {'6', "public.data"},
    {'7', "public.text"},
    {'8', "public.plain-text"},
    {'B', "public.image"},
    {'C', "public.video"},
    {'D', "public.audio"},
    {'E', "public.directory"},
    {'F', "public.folder"},
}};

}  // namespace

std::string encodeDynamicText(std::string_view text) {
    std::string out;
    out.reserve((text.size() * 8 + 4) / 5);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        count += 8;
        while (count >= 5) {
            count -= 5;
            out += kAlphabet[(bits >> count) & 31u];
        }
        bits &= (1u << count) - 1u;
    }
    if (count > 0) out += kAlphabet[(bits << (5 - count)) & 31u];
    return out;
}

std::optional<std::string> decodeDynamicText(std::string_view identifier) {
    if (!identifier.starts_with(kPrefix)) return std::nullopt;
    identifier.remove_prefix(kPrefix.size());
    std::string out;
    out.reserve(identifier.size() * 5 / 8);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : identifier) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        bits = (bits << 5) | static_cast<std::uint32_t>(value);
        count += 5;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFFu);
        }
        bits &= (1u << count) - 1u;
    }
    return out;  // the padding bits left over are no character
}

std::string dynamicTypeForFilenameExtension(std::string_view extension) {
    return std::string(kPrefix) + encodeDynamicText("?0=6:1=" + std::string(extension));
}

std::vector<std::string> dynamicTypeParents(std::string_view identifier) {
    std::vector<std::string> parents;
    const std::optional<std::string> text = decodeDynamicText(identifier);
    if (!text || !text->starts_with('?')) return parents;
    std::string_view rest = std::string_view(*text).substr(1);
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        const std::string_view pair = rest.substr(0, end);
        if (pair.starts_with("0=")) {
            for (const char code : pair.substr(2)) {
                for (const auto& [c, type] : kParentCodes) {
                    if (c == code && std::find(parents.begin(), parents.end(), type) == parents.end())
                        parents.emplace_back(type);
                }
            }
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return parents;
}

}  // namespace tessamir
