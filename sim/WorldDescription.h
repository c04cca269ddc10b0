#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"
#include "sim/Faults.h"
#include "sim/Generators.h"
#include "sim/Registry.h"

namespace tessamir::sim {

enum class PlistFormat { xml, binary };
enum class BundleLayout { contents, flat };  // Contents/Info.plist or a top-level Info.plist

// One UTExportedTypeDeclarations / UTImportedTypeDeclarations entry.
struct TypeDeclaration {
    std::string identifier;
    std::vector<std::string> conformsTo;
    std::vector<std::string> extensions;
    std::vector<std::string> mimeTypes;
    std::optional<std::string> description;
};

struct ExtensionDescription {
    std::string name;  // the bundle folder is NAME.appex
    std::string bundleID;
    std::string version;
    std::string executable;
    std::vector<std::string> contentTypes;
    PlistFormat plistFormat = PlistFormat::xml;
    BundleLayout layout = BundleLayout::contents;
    std::string extensionPoint;
    bool registered = true;
    std::optional<std::string> registeredAt;  // else derived from the registration index
    std::optional<std::string> uuid;          // else derived from the bundle path
};

struct AppDescription {
    std::string path;  // as seen from the world root, ends in ".app"
    std::string bundleID;
    std::string version;
    // CFBundleName (default: the folder's name without ".app"; empty: left out) and
    // CFBundleDisplayName (absent: left out), as an app's Info.plist names it for people.
    std::optional<std::string> name;
    std::optional<std::string> displayName;
    PlistFormat plistFormat = PlistFormat::xml;
    std::vector<TypeDeclaration> exportedTypes;
    std::vector<TypeDeclaration> importedTypes;
    std::vector<ExtensionDescription> extensions;
};

struct FileDescription {
    std::string path;  // as seen from the world root
    std::string bytes;
};

struct WorldDescription {
    std::vector<AppDescription> apps;
    std::map<std::string, Election> elections;
    std::vector<Fault> faults;
    std::vector<FileDescription> files;
    std::vector<Generator> generators;  // in the order qlmanage lists them
};

// Where an extension's bundle lies, seen from the world root.
std::string extensionBundlePath(const AppDescription& app, const ExtensionDescription& extension);
// Its executable, seen from the world root: Contents/MacOS/EXE, or EXE beside a flat Info.plist.
std::string extensionExecutablePath(const AppDescription& app, const ExtensionDescription& extension);

// Parses and checks a description; file sources are read relative to baseDir. The error
// names the offending element ("apps[1].extensions[0].bundleID: ...").
Expected<WorldDescription> parseWorldDescription(std::string_view json, const std::string& baseDir);

// A description folder (holding world.json) or a .json file.
Expected<WorldDescription> loadWorldDescription(const std::string& path);

}  // namespace tessamir::sim
