#include "sim/Versions.h"

#include <cstddef>

namespace tessamir::sim {
namespace {

struct Component {
    std::string_view digits;  // leading zeros stripped
    std::string_view rest;
};

Component component(std::string_view v, std::size_t& pos) {
    const std::size_t end = v.find('.', pos) == std::string_view::npos ? v.size() : v.find('.', pos);
    std::string_view part = v.substr(pos, end - pos);
    pos = end + 1;
    std::size_t d = 0;
    while (d < part.size() && part[d] >= '0' && part[d] <= '9') ++d;
    std::string_view digits = part.substr(0, d);
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    return {digits, part.substr(d)};
}

int compareDigits(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    std::size_t pa = 0;
    std::size_t pb = 0;
    while (pa <= a.size() || pb <= b.size()) {
        const Component ca = pa <= a.size() ? component(a, pa) : Component{};
        const Component cb = pb <= b.size() ? component(b, pb) : Component{};
        if (const int c = compareDigits(ca.digits, cb.digits); c != 0) return c;
        if (const int c = ca.rest.compare(cb.rest); c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace tessamir::sim
