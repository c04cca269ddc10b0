#include "sim/WorldBuilder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "sim/Errors.h"
#include "sim/FileIO.h"
#include "sim/Generators.h"
#include "sim/Identifiers.h"
#include "sim/InfoPlists.h"
#include "sim/Paths.h"
#include "sim/Registry.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {
namespace {

#define TRY(expr)                              \
    do {                                       \
        if (auto result_ = (expr); !result_) { \
            return result_.error();            \
        }                                      \
    } while (false)

Expected<void> copyExecutable(const std::string& from, const std::string& to) {
    auto bytes = readFile(from);
    if (!bytes) return bytes.error();
    return writeNewFile(to, *bytes, 0755);
}

// Hard links to one binary; where the world lies on another file system than the binary,
// one copy is made in the world and the other stand-ins link to that copy.
class ExecutablePlacer {
public:
    explicit ExecutablePlacer(std::string binary) : source_(std::move(binary)) {}

    Expected<void> place(const std::string& to) {
        if (link(source_.c_str(), to.c_str()) == 0) return {};
        if (copied_ || (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP))
            return osError("cannot link " + to + " to " + source_, errno);
        auto copied = copyExecutable(source_, to);
        if (!copied) return copied;
        source_ = to;
        copied_ = true;
        return {};
    }

    // The file at `from` (perhaps the in-world copy) now lives at `to`.
    void moved(const std::string& from, const std::string& to) {
        if (source_ == from) source_ = to;
    }

private:
    std::string source_;
    bool copied_ = false;
};

// Replaces `to` in one rename, so a tool run at that moment finds the old or the new binary.
Expected<void> replaceExecutable(ExecutablePlacer& placer, const std::string& to) {
    const std::string temp = to + ".refresh-" + std::to_string(getpid());
    unlink(temp.c_str());
    TRY(placer.place(temp));
    if (rename(temp.c_str(), to.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return osError("cannot replace " + to, err);
    }
    placer.moved(temp, to);
    return {};
}

Expected<void> writeWorldFile(const std::string& root, const std::string& path, const std::string& bytes) {
    TRY(makeDirectories(root + dirName(path)));
    return writeFileAtomic(root + path, bytes);
}

std::vector<std::string> toolPaths() {
    return {std::string(layout::kToolDir) + "/pluginkit", std::string(layout::kToolDir) + "/qlmanage",
            std::string(layout::kToolDir) + "/killall"};
}

Registry registryOf(const WorldDescription& description) {
    Registry registry;
    for (const AppDescription& app : description.apps) {
        for (const ExtensionDescription& e : app.extensions) {
            if (!e.registered) continue;
            const std::string path = extensionBundlePath(app, e);
            const std::size_t index = registry.registrations.size();
            registry.registrations.push_back(Registration{e.bundleID, e.version, path, e.extensionPoint,
                                                          e.uuid.value_or(uuidForPath(path)),
                                                          e.registeredAt.value_or(registrationTimestamp(index))});
        }
    }
    registry.elections = description.elections;
    return registry;
}

Expected<void> populate(const WorldDescription& description, const std::string& root, const std::string& toolBinary) {
    std::vector<std::string> executables = toolPaths();
    ExecutablePlacer placer(toolBinary);

    TRY(makeDirectories(root + layout::kToolDir));
    for (const std::string& tool : executables) TRY(placer.place(root + tool));
    TRY(makeDirectories(root + dirName(layout::kPs)));
    if (symlink(layout::kHostPs, (root + layout::kPs).c_str()) != 0) return osError("cannot create " + root + layout::kPs, errno);

    for (const AppDescription& app : description.apps) {
        auto plist = appInfoPlist(app);
        if (!plist) return plist.error();
        TRY(writeWorldFile(root, app.path + "/Contents/Info.plist", *plist));
        for (const ExtensionDescription& e : app.extensions) {
            const std::string bundle = extensionBundlePath(app, e);
            auto info = extensionInfoPlist(e);
            if (!info) return info.error();
            const bool flat = e.layout == BundleLayout::flat;
            TRY(writeWorldFile(root, bundle + (flat ? "/Info.plist" : "/Contents/Info.plist"), *info));
            const std::string exe = extensionExecutablePath(app, e);
            TRY(makeDirectories(root + dirName(exe)));
            TRY(placer.place(root + exe));
            executables.push_back(exe);
        }
    }

    TRY(makeDirectories(root + layout::kStateDir));
    TRY(saveRegistry(root, registryOf(description)));
    TRY(writeFileAtomic(root + layout::kFaults, faultsToJson(description.faults)));
    // A world without generators keeps no list of them, as worlds built before them.
    if (!description.generators.empty())
        TRY(writeFileAtomic(root + layout::kGenerators, generatorsToJson(description.generators)));
    for (const Generator& generator : description.generators) TRY(makeDirectories(root + generator.path + "/Contents"));
    const nlohmann::json manifest = {{"format", 1}, {"executables", executables}};
    TRY(writeFileAtomic(root + layout::kManifest, manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"));
    TRY(makeDirectories(root + layout::kLogDir));
    TRY(writeNewFile(root + layout::kToolsLog, ""));

    for (const FileDescription& file : description.files) TRY(writeWorldFile(root, file.path, file.bytes));
    return {};
}

// Empty or absent is fine; anything else is refused so no one's files are built over.
Expected<bool> targetIsFree(const std::string& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        return osError("cannot examine " + dir, errno);
    }
    if (!S_ISDIR(st.st_mode)) return simError(dir + " exists and is not a folder", EEXIST);
    DIR* d = opendir(dir.c_str());
    if (!d) return osError("cannot read " + dir, errno);
    bool empty = true;
    while (const dirent* entry = readdir(d)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(d);
    if (!empty) return simError(dir + " is not empty; refusing to build a world over it", ENOTEMPTY);
    return true;
}

}  // namespace

Expected<void> buildWorld(const WorldDescription& description, const std::string& dirArg, const std::string& toolBinary) {
    std::string dir = dirArg;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty()) return simError("no world folder given", EINVAL);
    auto isFree = targetIsFree(dir);
    if (!isFree) return isFree.error();
    TRY(makeDirectories(std::filesystem::absolute(dir).parent_path().string()));

    std::string temp = dir + ".tmp-XXXXXX";
    if (!mkdtemp(temp.data())) return osError("cannot create a temporary folder beside " + dir, errno);
    chmod(temp.c_str(), 0755);
    const std::string root = std::filesystem::absolute(temp).string();
    auto built = populate(description, root, toolBinary);
    if (built && rename(temp.c_str(), dir.c_str()) != 0) built = osError("cannot move the world into " + dir, errno);
    if (!built) {
        std::error_code ignored;
        std::filesystem::remove_all(temp, ignored);
        return built.error();
    }
    return {};
}

Expected<void> refreshTools(const std::string& dir, const std::string& toolBinary) {
    const std::string manifestPath = dir + layout::kManifest;
    auto text = readFile(manifestPath);
    if (!text) return simError(dir + " is not a simulated world: " + text.error().description, text.error().code);
    const nlohmann::json manifest = nlohmann::json::parse(*text, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("executables") ||
        !manifest["executables"].is_array())
        return simError("damaged world manifest " + manifestPath);
    ExecutablePlacer placer(toolBinary);
    for (const nlohmann::json& item : manifest["executables"]) {
        if (!item.is_string() || !isCanonicalAbsolutePath(item.get<std::string>()))
            return simError("damaged world manifest " + manifestPath + ": bad executable path");
        const std::string exe = dir + item.get<std::string>();
        TRY(makeDirectories(dirName(exe)));
        TRY(replaceExecutable(placer, exe));
    }
    return {};
}

}  // namespace tessamir::sim
