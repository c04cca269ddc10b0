#include "engine/BundleIdentifier.h"

namespace tessamir {

bool isValidBundleIdentifier(std::string_view text) {
    if (text.empty() || text.size() > 255 || text.front() == '-') return false;
    char previous = '.';
    for (char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-' && c != '.') return false;
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return previous != '.';
}

}  // namespace tessamir
