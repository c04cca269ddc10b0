// Any bytes as an update feed. Whatever is read must keep the reader's promises: every item
// has a version and texts within their bounds, every link is https with a host, the newest
// item is at least as new as every other, the offered item is one the system can run, shown
// texts hold no bidirectional control, and version comparison is a consistent order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "update/Appcast.h"
#include "update/UpdateChoice.h"
#include "update/UpdateText.h"
#include "update/Version.h"

using namespace tessamir;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool linkOrEmpty(const std::string& link) { return link.empty() || httpsLink(link) == link; }

bool holdsBidirectionalControl(const std::string& text) {
    for (const char* control : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068",
                                "\u2069", "\u200E", "\u200F", "\u061C"})
        if (text.find(control) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto items = parseAppcast(bytes, AppcastReadOptions{{"beta"}, "de"});
    if (items) {
        if (items->size() > kAppcastMaxItems) fail("too many items");
        for (const AppcastItem& item : *items) {
            if (item.version.empty()) fail("an item without a version");
            if (item.version.size() > 4 * kAppcastMaxVersionLength || item.title.size() > 4 * kAppcastMaxTitleLength)
                fail("a text over its bound");
            if (!linkOrEmpty(item.downloadLink) || !linkOrEmpty(item.releaseNotesLink)) fail("a refused link kept");
        }
        if (const auto newest = newestItem(*items)) {
            for (const AppcastItem& item : *items)
                if (compareVersions(newest->version, item.version) < 0) fail("an item newer than the newest");
        } else if (!items->empty()) {
            fail("items without a newest");
        }
        const RunningSystem system{"13.6", "x86_64"};
        const UpdateChoice choice = chooseUpdate(*items, "1.0", system);
        if (choice.newest && unmetRequirement(*choice.newest, system) != UnmetRequirement::none)
            fail("an offered item the system cannot run");
        if (choice.blocked && (choice.newer || choice.blockedBy == UnmetRequirement::none)) fail("a wrong blocked item");
        UpdateStatus status;
        status.phase = choice.newer ? UpdatePhase::updateAvailable : UpdatePhase::upToDate;
        status.currentVersion = "1.0";
        if (choice.newer) status.available = choice.newest;
        status.blocked = choice.blocked;
        status.blockedBy = choice.blockedBy;
        const UpdateWindowText text = updateWindowText(status);
        if (holdsBidirectionalControl(text.message) || holdsBidirectionalControl(text.notice))
            fail("a shown text with a bidirectional control");
    }
    // The bytes split in three, as versions.
    const std::string_view a = bytes.substr(0, size / 3);
    const std::string_view b = bytes.substr(size / 3, size / 3);
    const std::string_view c = bytes.substr(2 * (size / 3));
    if ((compareVersions(a, b) < 0) != (compareVersions(b, a) > 0)) fail("comparison is not antisymmetric");
    if (compareVersions(a, a) != 0) fail("a version differs from itself");
    if (compareVersions(a, b) <= 0 && compareVersions(b, c) <= 0 && compareVersions(a, c) > 0)
        fail("comparison is not transitive");
    return 0;
}
