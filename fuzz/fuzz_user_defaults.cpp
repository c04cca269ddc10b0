// Any bytes as the stored defaults file, then a read, a save and a removal through the
// store, on a real file. Every key of a stored dictionary must survive the saves exactly; any
// other non-empty file must be kept byte for byte beside it (never over an earlier kept copy)
// and reported once, and the save must still succeed.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist/PropertyListReader.h"
#include "platform/UserDefaultsFile.h"

using namespace tessamir;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

// A private folder for each run, removed when it ends (libFuzzer may stop without running
// exit handlers): under TMPDIR when set, else in memory where there is a tmpfs (every save
// flushes to disk twice, which would otherwise cost far more than the rest of a run), else
// under /tmp.
std::string folderPath;

void makeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folderPath = base + "/tessamir-fuzz-defaults-XXXXXX";
    if (!::mkdtemp(folderPath.data())) fail("couldn't create a temporary folder");
}

std::string domainFile() { return folderPath + "/com.halverin.Tessamir.plist"; }
const char* const kSuffixes[] = {"", ".lock", ".damaged", ".damaged-2", ".damaged-3"};

void removeFolder() {
    for (const char* suffix : kSuffixes) ::unlink((domainFile() + suffix).c_str());
    ::rmdir(folderPath.c_str());
}

// Removes the folder when the run returns; a failed check aborts and leaves it to look at.
struct FolderForThisRun {
    FolderForThisRun() { makeFolder(); }
    ~FolderForThisRun() { removeFolder(); }
};

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("couldn't write", path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

PropertyList stored() {
    Expected<PropertyList> read = readPropertyListFile(domainFile());
    if (!read) fail("the saved file does not read:", read.error().description);
    return std::move(*read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Lists that expand to many values (shared references) are read as by the store, but
    // cost too much per run to save here.
    PropertyListLimits small;
    small.maxObjects = 4096;
    small.maxDecodedBytes = 64 * 1024;
    const Expected<PropertyList> parsed = parsePropertyList(bytes);
    if (parsed && !parsePropertyList(bytes, small)) return 0;
    const PropertyListDictionary* original = parsed ? parsed->asDictionary() : nullptr;
    const bool damaged = !original && size > 0;

    const FolderForThisRun folder;
    writeFile(domainFile(), bytes);
    writeFile(domainFile() + ".damaged", "an earlier kept copy");
    std::vector<std::string> notices;
    UserDefaultsFile defaults(domainFile(), UserDefaultsOptions{.lockTimeout = std::chrono::seconds(5),
                                                            .onNotice = [&](const std::string& n) { notices.push_back(n); }});

    const std::optional<PropertyList> before = defaults.value("fuzz");
    const PropertyList* expectedBefore = original ? original->find("fuzz") : nullptr;
    if (before.has_value() != (expectedBefore != nullptr) || (before && !(*before == *expectedBefore)))
        fail("the stored value read wrong");

    const PropertyListData ours{0x00, 0xFF, 0x7B};
    const Expected<void> set = defaults.setData("fuzz", ours);
    if (!set) fail("the save failed:", set.error().description);
    PropertyListDictionary expected = original ? *original : PropertyListDictionary{};
    expected.set("fuzz", PropertyList(ours));
    if (!(stored() == PropertyList(expected))) fail("the save lost or changed a key");
    if (readFile(domainFile() + ".damaged") != "an earlier kept copy") fail("an earlier kept copy was overwritten");
    if (damaged) {
        if (notices.size() != 1) fail("a damaged file was not reported once");
        if (readFile(domainFile() + ".damaged-2") != bytes) fail("the damaged file's bytes were not kept");
    } else if (!notices.empty() || exists(domainFile() + ".damaged-2")) {
        fail("a readable file was taken for damaged");
    }

    const Expected<void> removed = defaults.remove("fuzz");
    if (!removed) fail("the removal failed:", removed.error().description);
    expected.erase("fuzz");
    if (!(stored() == PropertyList(expected))) fail("the removal lost or changed a key");
    if (notices.size() != (damaged ? 1u : 0u)) fail("a notice was given twice");
    return 0;
}
