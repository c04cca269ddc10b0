#include "platform/ByteSearch.h"

#include <cstring>

namespace tessamir {

std::size_t lastByteOf(std::string_view text, char c) {
    if (text.empty()) return std::string_view::npos;
#if defined(__GLIBC__)
    const void* hit = ::memrchr(text.data(), c, text.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
#else
    return text.rfind(c);
#endif
}

}  // namespace tessamir
