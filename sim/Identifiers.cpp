#include "sim/Identifiers.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace tessamir::sim {
namespace {

std::uint64_t fnv1a(std::string_view text, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    // Final avalanche so that nearby paths give unrelated-looking identifiers.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

std::string uuidForPath(std::string_view path) {
    std::uint64_t hi = fnv1a(path, 0xcbf29ce484222325ULL);
    std::uint64_t lo = fnv1a(path, 0x84222325cbf29ce4ULL);
    hi = (hi & ~0xF000ULL) | 0x5000ULL;                      // version 5 (name-based)
    lo = (lo & ~(0xC0ULL << 56)) | (0x80ULL << 56);          // RFC 4122 variant
    char out[37];
    std::snprintf(out, sizeof out, "%08X-%04X-%04X-%04X-%012llX",
                  static_cast<unsigned>(hi >> 32), static_cast<unsigned>((hi >> 16) & 0xFFFF),
                  static_cast<unsigned>(hi & 0xFFFF), static_cast<unsigned>(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return out;
}

bool isUuid(std::string_view text) {
    constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (kShape[i] == 'x' ? !hex : c != '-') return false;
    }
    return true;
}

std::string registrationTimestamp(std::size_t index) {
    // 2024-05-14 09:41:07 UTC, then one registration every 47 minutes and 13 seconds.
    const std::time_t t = static_cast<std::time_t>(1715679667LL + static_cast<long long>(index) * 2833LL);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return out;
}

bool isRegistrationTimestamp(std::string_view text) {
    constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd +0000";
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kShape[i]) return false;
    }
    const auto num = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    return num(5, 2) >= 1 && num(5, 2) <= 12 && num(8, 2) >= 1 && num(8, 2) <= 31 && num(11, 2) <= 23 &&
           num(14, 2) <= 59 && num(17, 2) <= 59;
}

}  // namespace tessamir::sim
