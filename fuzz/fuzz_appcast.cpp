// Any bytes as an update feed. Whatever is read must keep the reader's promises: every item
// has a dotted numeric version, every link is https, the newest item is at least as new as
// every other, and version comparison is antisymmetric.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "gui/update/Appcast.h"

using namespace tessamir;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool httpsOrEmpty(const std::string& link) {
    if (link.empty()) return true;
    if (link.size() < 9) return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (std::tolower(static_cast<unsigned char>(link[i])) != "https://"[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto items = parseAppcast(bytes);
    if (items) {
        if (items->size() > kAppcastMaxItems) fail("too many items");
        for (const AppcastItem& item : *items) {
            if (!isDottedVersion(item.version)) fail("an item without a dotted version");
            if (!httpsOrEmpty(item.downloadLink) || !httpsOrEmpty(item.releaseNotesLink)) fail("a link that is not https");
        }
        if (const auto newest = newestItem(*items)) {
            for (const AppcastItem& item : *items)
                if (compareVersions(newest->version, item.version) < 0) fail("an item newer than the newest");
        } else if (!items->empty()) {
            fail("items without a newest");
        }
    }
    // The bytes split in two, as versions.
    const std::string_view a = bytes.substr(0, size / 2);
    const std::string_view b = bytes.substr(size / 2);
    if (isDottedVersion(a) && isDottedVersion(b)) {
        if ((compareVersions(a, b) < 0) != (compareVersions(b, a) > 0)) fail("comparison is not antisymmetric");
        if (compareVersions(a, a) != 0) fail("a version differs from itself");
    }
    return 0;
}
