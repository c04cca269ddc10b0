// Reading extension Info.plist files: the product's reader against reading the bytes alone,
// and against libplist on the same buffers in memory.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/plist/PropertyListReader.h"
#include "platform/plist/PropertyListXmlWriter.h"
#include "tests/support/TempDir.h"

namespace {

using namespace tessamir;

constexpr int kFiles = 500;

// A realistic Quick Look extension Info.plist, as libplist nodes.
plist_t extensionInfo(int n) {
    const std::string id = "com.example.viewer" + std::to_string(n) + ".preview";
    plist_t types = plist_new_array();
    plist_array_append_item(types, plist_new_string("net.daringfireball.markdown"));
    plist_array_append_item(types, plist_new_string("public.plain-text"));
    for (int i = 0; i < n % 4; ++i)
        plist_array_append_item(types, plist_new_string(("com.example.format" + std::to_string(i)).c_str()));
    plist_t attributes = plist_new_dict();
    plist_dict_set_item(attributes, "QLIsDataBasedPreview", plist_new_bool(n % 2));
    plist_dict_set_item(attributes, "QLSupportedContentTypes", types);
    plist_dict_set_item(attributes, "QLSupportsSearchableItems", plist_new_bool(0));
    plist_t extension = plist_new_dict();
    plist_dict_set_item(extension, "NSExtensionAttributes", attributes);
    plist_dict_set_item(extension, "NSExtensionPointIdentifier", plist_new_string("com.apple.quicklook.preview"));
    plist_dict_set_item(extension, "NSExtensionPrincipalClass",
                        plist_new_string("$(PRODUCT_MODULE_NAME).PreviewViewController"));
    plist_t platforms = plist_new_array();
    plist_array_append_item(platforms, plist_new_string("MacOSX"));

    plist_t info = plist_new_dict();
    const auto text = [&](const char* key, const std::string& value) {
        plist_dict_set_item(info, key, plist_new_string(value.c_str()));
    };
    text("BuildMachineOSBuild", "22G91");
    text("CFBundleDevelopmentRegion", "en");
    text("CFBundleDisplayName", "Viewer " + std::to_string(n) + " Preview");
    text("CFBundleExecutable", "ViewerPreview");
    text("CFBundleIdentifier", id);
    text("CFBundleInfoDictionaryVersion", "6.0");
    text("CFBundleName", "ViewerPreview");
    text("CFBundlePackageType", "XPC!");
    text("CFBundleShortVersionString", "1." + std::to_string(n % 10) + ".2");
    plist_dict_set_item(info, "CFBundleSupportedPlatforms", platforms);
    text("CFBundleVersion", std::to_string(100 + n));
    text("DTCompiler", "com.apple.compilers.llvm.clang.1_0");
    text("DTPlatformBuild", "");
    text("DTPlatformName", "macosx");
    text("DTPlatformVersion", "14.0");
    text("DTSDKBuild", "23A334");
    text("DTSDKName", "macosx14.0");
    text("DTXcode", "1500");
    text("DTXcodeBuild", "15A240d");
    text("LSMinimumSystemVersion", "13.0");
    plist_dict_set_item(info, "NSExtension", extension);
    text("NSHumanReadableCopyright", "Copyright \xC2\xA9 2023 Example " + std::to_string(n) + ". All rights reserved.");
    return info;
}

std::string encode(plist_t node, bool binary) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (binary)
        plist_to_bin(node, &bytes, &length);
    else
        plist_to_xml(node, &bytes, &length);
    std::string out(bytes, length);
    free(bytes);
    return out;
}

// 500 Info.plist files, even ones XML and odd ones binary, in a fresh folder under /tmp.
struct Corpus {
    const tessamir::testing::TempDir folder;
    const std::string dir = folder.path();
    std::vector<std::string> paths;
    std::vector<std::string> xml;
    std::vector<std::string> binary;

    Corpus() {
        for (int i = 0; i < kFiles; ++i) {
            plist_t node = extensionInfo(i);
            const bool isBinary = i % 2 == 1;
            std::string bytes = encode(node, isBinary);
            plist_free(node);
            const std::string path = dir + "/Info" + std::to_string(i) + ".plist";
            std::ofstream(path, std::ios::binary) << bytes;
            paths.push_back(path);
            (isBinary ? binary : xml).push_back(std::move(bytes));
        }
    }
};

const Corpus& corpus() {
    static const Corpus instance;
    return instance;
}

std::size_t totalBytes(const std::vector<std::string>& buffers) {
    std::size_t total = 0;
    for (const std::string& b : buffers) total += b.size();
    return total;
}

void BM_ReadFiles_Tessamir(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const std::string& path : c.paths) {
            Expected<PropertyList> value = readPropertyListFile(path);
            if (!value) state.SkipWithError(value.error().description.c_str());
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReadFiles_Tessamir)->Unit(benchmark::kMillisecond);

// The same open, fstat and read, without parsing.
void BM_ReadFiles_BytesOnly(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const std::string& path : c.paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            struct stat info {};
            ::fstat(fd, &info);
            std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
            std::size_t used = 0;
            for (ssize_t n; (n = ::read(fd, bytes.data() + used, bytes.size() - used)) > 0;)
                used += static_cast<std::size_t>(n);
            ::close(fd);
            bytes.resize(used);
            benchmark::DoNotOptimize(bytes);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReadFiles_BytesOnly)->Unit(benchmark::kMillisecond);

void parseWithTessamir(benchmark::State& state, const std::vector<std::string>& buffers) {
    for (auto _ : state) {
        for (const std::string& bytes : buffers) {
            Expected<PropertyList> value = parsePropertyList(bytes);
            if (!value) state.SkipWithError(value.error().description.c_str());
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffers.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(totalBytes(buffers)));
}

void parseWithLibplist(benchmark::State& state, const std::vector<std::string>& buffers, bool binary) {
    for (auto _ : state) {
        for (const std::string& bytes : buffers) {
            plist_t node = nullptr;
            if (binary)
                plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
            else
                plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
            if (!node) state.SkipWithError("libplist refused a buffer");
            benchmark::DoNotOptimize(node);
            plist_free(node);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffers.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(totalBytes(buffers)));
}

void BM_ParseXml_Tessamir(benchmark::State& state) { parseWithTessamir(state, corpus().xml); }
void BM_ParseXml_Libplist(benchmark::State& state) { parseWithLibplist(state, corpus().xml, false); }
void BM_ParseBinary_Tessamir(benchmark::State& state) { parseWithTessamir(state, corpus().binary); }
void BM_ParseBinary_Libplist(benchmark::State& state) { parseWithLibplist(state, corpus().binary, true); }
BENCHMARK(BM_ParseXml_Tessamir)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseXml_Libplist)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseBinary_Tessamir)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseBinary_Libplist)->Unit(benchmark::kMicrosecond);

// Writing one Info.plist back as XML, as the defaults store writes its file.
void BM_WriteXml_Tessamir(benchmark::State& state) {
    const Expected<PropertyList> value = parsePropertyList(corpus().xml.front());
    for (auto _ : state) {
        Expected<std::string> xml = writeXmlPropertyList(*value);
        benchmark::DoNotOptimize(xml);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteXml_Tessamir)->Unit(benchmark::kMicrosecond);

}  // namespace
