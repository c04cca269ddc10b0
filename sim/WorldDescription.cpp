#include "sim/WorldDescription.h"

#include <cerrno>
#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "sim/Errors.h"
#include "sim/FileIO.h"
#include "sim/Identifiers.h"
#include "sim/InfoPlists.h"
#include "sim/Paths.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {
namespace {

using nlohmann::json;

// Thrown only inside this file, turned into an Error at the boundary.
struct Invalid {
    std::string message;
};

[[noreturn]] void invalid(const std::string& where, const std::string& why) { throw Invalid{where + ": " + why}; }

bool hasControl(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// The fields of one JSON object, each taken at most once; leftovers are unknown keys.
class Fields {
public:
    Fields(const json& value, std::string where) : where_(std::move(where)) {
        if (!value.is_object()) invalid(where_, "must be an object");
        for (const auto& [key, item] : value.items()) rest_.emplace(key, &item);
    }

    const std::string& where() const { return where_; }
    std::string at(const std::string& key) const { return where_ + "." + key; }

    const json* take(const std::string& key) {
        const auto it = rest_.find(key);
        if (it == rest_.end()) return nullptr;
        const json* v = it->second;
        rest_.erase(it);
        return v;
    }

    std::optional<std::string> text(const std::string& key) {
        const json* v = take(key);
        if (!v) return std::nullopt;
        if (!v->is_string()) invalid(at(key), "must be a string");
        std::string s = v->get<std::string>();
        if (hasControl(s)) invalid(at(key), "must not contain control characters");
        return s;
    }

    std::string requiredText(const std::string& key) {
        auto s = text(key);
        if (!s) invalid(at(key), "is missing");
        return *s;
    }

    std::string identifier(const std::string& key, std::optional<std::string> fallback = std::nullopt) {
        auto s = text(key);
        if (!s && !fallback) invalid(at(key), "is missing");
        if (!s) return *fallback;
        checkIdentifier(*s, at(key));
        return *s;
    }

    std::vector<std::string> texts(const std::string& key, bool identifiers) {
        const json* v = take(key);
        if (!v) return {};
        if (!v->is_array()) invalid(at(key), "must be an array of strings");
        std::vector<std::string> out;
        for (std::size_t i = 0; i < v->size(); ++i) {
            const std::string where = at(key) + "[" + std::to_string(i) + "]";
            if (!(*v)[i].is_string()) invalid(where, "must be a string");
            std::string s = (*v)[i].get<std::string>();
            if (identifiers) checkIdentifier(s, where);
            else if (hasControl(s) || s.empty()) invalid(where, "must be a non-empty string without control characters");
            out.push_back(std::move(s));
        }
        return out;
    }

    bool flag(const std::string& key, bool fallback) {
        const json* v = take(key);
        if (!v) return fallback;
        if (!v->is_boolean()) invalid(at(key), "must be true or false");
        return v->get<bool>();
    }

    template <class T>
    T choice(const std::string& key, T fallback, std::initializer_list<std::pair<const char*, T>> words) {
        auto s = text(key);
        if (!s) return fallback;
        std::string expected;
        for (const auto& [word, value] : words) {
            if (*s == word) return value;
            expected += std::string(expected.empty() ? "" : " or ") + "\"" + word + "\"";
        }
        invalid(at(key), "must be " + expected + ", not \"" + *s + "\"");
    }

    void finish() const {
        if (!rest_.empty()) invalid(where_, "unknown key \"" + rest_.begin()->first + "\"");
    }

    static void checkIdentifier(const std::string& s, const std::string& where) {
        if (s.empty() || hasControl(s) || s.find(' ') != std::string::npos)
            invalid(where, "must be a non-empty identifier without blanks or control characters");
    }

private:
    std::string where_;
    std::map<std::string, const json*> rest_;
};

const char* const kReserved[] = {layout::kToolDir, "/bin", layout::kStateDir, layout::kLogDir};

void checkWorldPath(const std::string& p, const std::string& where) {
    if (!isCanonicalAbsolutePath(p))
        invalid(where, "must be an absolute path without \".\", \"..\", empty components or a trailing \"/\"");
    for (const char* reserved : kReserved) {
        if (isSameOrBelow(p, reserved) || isSameOrBelow(reserved, p))
            invalid(where, "collides with the world's own " + std::string(reserved));
    }
}

void checkBundleName(const std::string& s, const std::string& where) {
    if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos || hasControl(s))
        invalid(where, "must be a plain file name (no \"/\")");
}

std::vector<TypeDeclaration> typeDeclarations(Fields& app, const std::string& key) {
    const json* v = app.take(key);
    if (!v) return {};
    if (!v->is_array()) invalid(app.at(key), "must be an array");
    std::vector<TypeDeclaration> out;
    for (std::size_t i = 0; i < v->size(); ++i) {
        Fields f((*v)[i], app.at(key) + "[" + std::to_string(i) + "]");
        TypeDeclaration t;
        t.identifier = f.identifier("identifier");
        t.conformsTo = f.texts("conformsTo", true);
        t.extensions = f.texts("extensions", false);
        t.mimeTypes = f.texts("mimeTypes", false);
        t.description = f.text("description");
        f.finish();
        out.push_back(std::move(t));
    }
    return out;
}

PlistFormat plistFormat(Fields& f) {
    return f.choice<PlistFormat>("plistFormat", PlistFormat::xml,
                                 {{"xml", PlistFormat::xml}, {"binary", PlistFormat::binary}});
}

ExtensionDescription extensionDescription(const json& value, const std::string& where, const AppDescription& app) {
    Fields f(value, where);
    ExtensionDescription e;
    e.name = f.requiredText("name");
    checkBundleName(e.name, f.at("name"));
    e.bundleID = f.identifier("bundleID");
    e.version = f.text("version").value_or(app.version);
    e.executable = f.text("executable").value_or(e.name);
    checkBundleName(e.executable, f.at("executable"));
    e.contentTypes = f.texts("contentTypes", true);
    e.plistFormat = plistFormat(f);
    e.layout = f.choice<BundleLayout>("layout", BundleLayout::contents,
                                      {{"contents", BundleLayout::contents}, {"flat", BundleLayout::flat}});
    e.extensionPoint = f.identifier("extensionPoint", std::string(layout::kPreviewExtensionPoint));
    if (e.layout == BundleLayout::flat && e.executable == "Info.plist")
        invalid(f.at("executable"), "cannot be Info.plist in the flat layout");
    e.registered = f.flag("registered", true);
    e.registeredAt = f.text("registeredAt");
    if (e.registeredAt && !isRegistrationTimestamp(*e.registeredAt))
        invalid(f.at("registeredAt"), "must look like \"2024-05-14 09:41:07 +0000\"");
    e.uuid = f.text("uuid");
    if (e.uuid && !isUuid(*e.uuid)) invalid(f.at("uuid"), "must look like \"6C2C8325-5EBD-57CF-883E-3A9717E250E1\"");
    f.finish();
    return e;
}

// The "path" of a bundle folder: a world path naming NAME followed by extension.
std::string bundlePath(Fields& f, const std::string& extension) {
    std::string path = f.requiredText("path");
    checkWorldPath(path, f.at("path"));
    if (!path.ends_with(extension) || baseName(path) == extension)
        invalid(f.at("path"), "must name a NAME" + extension + " folder");
    return path;
}

AppDescription appDescription(const json& value, const std::string& where) {
    Fields f(value, where);
    AppDescription app;
    app.path = bundlePath(f, ".app");
    app.bundleID = f.identifier("bundleID");
    app.version = f.text("version").value_or("1.0");
    app.name = f.text("name");
    app.displayName = f.text("displayName");
    app.plistFormat = plistFormat(f);
    app.exportedTypes = typeDeclarations(f, "exportedTypes");
    app.importedTypes = typeDeclarations(f, "importedTypes");
    if (const json* list = f.take("extensions")) {
        if (!list->is_array()) invalid(f.at("extensions"), "must be an array");
        std::set<std::string> names;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string at = f.at("extensions") + "[" + std::to_string(i) + "]";
            app.extensions.push_back(extensionDescription((*list)[i], at, app));
            if (!names.insert(app.extensions.back().name).second)
                invalid(at + ".name", "\"" + app.extensions.back().name + "\" is used twice in this app");
        }
    }
    f.finish();
    return app;
}

FileDescription fileDescription(const json& value, const std::string& where, const std::string& baseDir) {
    Fields f(value, where);
    FileDescription file;
    file.path = f.requiredText("path");
    checkWorldPath(file.path, f.at("path"));
    const json* text = f.take("text");
    const json* source = f.take("source");
    if ((text != nullptr) == (source != nullptr)) invalid(where, "needs exactly one of \"text\" and \"source\"");
    if (text) {
        if (!text->is_string()) invalid(f.at("text"), "must be a string");
        file.bytes = text->get<std::string>();
    } else {
        if (!source->is_string()) invalid(f.at("source"), "must be a string");
        const std::string rel = source->get<std::string>();
        if (rel.empty() || rel.front() == '/' || !isCanonicalAbsolutePath("/" + rel))
            invalid(f.at("source"), "must be a relative path inside the description's folder");
        const std::string full = baseDir + "/" + rel;
        struct stat st {};
        if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) invalid(f.at("source"), "no such file: " + full);
        auto bytes = readFile(full);
        if (!bytes) invalid(f.at("source"), bytes.error().description);
        file.bytes = std::move(*bytes);
    }
    f.finish();
    return file;
}

Generator generatorDescription(const json& value, const std::string& where) {
    Fields f(value, where);
    Generator g;
    g.type = f.identifier("type");
    g.path = bundlePath(f, ".qlgenerator");
    g.version = f.text("version");
    g.loaded = f.flag("loaded", false);
    f.finish();
    return g;
}

// The forced values of one preferences domain, as macOS's management writes them: for one
// user in Library/Managed Preferences/USER/DOMAIN.plist, else for every user one folder up.
FileDescription managedPreferencesFile(const json& value, const std::string& where) {
    Fields f(value, where);
    const std::string domain = f.identifier("domain");
    if (domain.find('/') != std::string::npos) invalid(f.at("domain"), "must not contain \"/\"");
    const std::optional<std::string> user = f.text("user");
    if (user && (user->empty() || user->find_first_of("/ ") != std::string::npos || *user == "." || *user == ".."))
        invalid(f.at("user"), "must be a user name without \"/\" or blanks");
    const PlistFormat format =
        f.choice("plistFormat", PlistFormat::xml, {{"xml", PlistFormat::xml}, {"binary", PlistFormat::binary}});
    const json* values = f.take("values");
    if (!values || !values->is_object()) invalid(f.at("values"), "must be an object of the forced values");
    Expected<std::string> bytes = propertyListFromJson(*values, format, f.at("values"));
    if (!bytes) throw Invalid{bytes.error().description};
    f.finish();
    FileDescription file;
    file.path = "/Library/Managed Preferences/" + (user ? *user + "/" : std::string()) + domain + ".plist";
    file.bytes = std::move(*bytes);
    return file;
}

template <class Fn>
void eachItem(Fields& top, const std::string& key, Fn fn) {
    const json* list = top.take(key);
    if (!list) return;
    if (!list->is_array()) invalid(key, "must be an array");
    for (std::size_t i = 0; i < list->size(); ++i) fn((*list)[i], key + "[" + std::to_string(i) + "]");
}

WorldDescription describe(const json& doc, const std::string& baseDir) {
    Fields top(doc, "description");
    WorldDescription world;
    eachItem(top, "apps", [&](const json& v, const std::string& at) { world.apps.push_back(appDescription(v, at)); });
    eachItem(top, "faults", [&](const json& v, const std::string& at) {
        auto fault = faultFromJson(v, at);
        if (!fault) throw Invalid{fault.error().description};
        world.faults.push_back(std::move(*fault));
    });
    eachItem(top, "files", [&](const json& v, const std::string& at) {
        world.files.push_back(fileDescription(v, at, baseDir));
    });
    eachItem(top, "generators", [&](const json& v, const std::string& at) {
        world.generators.push_back(generatorDescription(v, at));
    });

    std::set<std::string> registered;
    std::set<std::string> bundlePaths;
    for (std::size_t a = 0; a < world.apps.size(); ++a) {
        const AppDescription& app = world.apps[a];
        for (std::size_t b = 0; b < a; ++b) {
            const std::string& other = world.apps[b].path;
            if (isSameOrBelow(app.path, other) || isSameOrBelow(other, app.path))
                invalid("apps[" + std::to_string(a) + "].path", "overlaps apps[" + std::to_string(b) + "] (" + other + ")");
        }
        for (const ExtensionDescription& e : app.extensions) {
            bundlePaths.insert(extensionBundlePath(app, e));
            if (e.registered) registered.insert(e.bundleID);
        }
    }
    std::set<std::string> filePaths;
    for (std::size_t i = 0; i < world.files.size(); ++i) {
        const std::string& p = world.files[i].path;
        const std::string at = "files[" + std::to_string(i) + "].path";
        if (!filePaths.insert(p).second) invalid(at, p + " is listed twice");
        for (const AppDescription& app : world.apps) {
            if (isSameOrBelow(app.path, p)) invalid(at, "would replace the bundle " + app.path);
        }
        for (const std::string& bundle : bundlePaths) {
            if (isSameOrBelow(bundle, p)) invalid(at, "would replace the bundle " + bundle);
        }
    }

    // Managed preferences are files under Library/Managed Preferences, checked as the others.
    eachItem(top, "managedPreferences", [&](const json& v, const std::string& at) {
        FileDescription file = managedPreferencesFile(v, at);
        for (const FileDescription& other : world.files)
            if (other.path == file.path) invalid(at, file.path + " is written twice");
        for (const AppDescription& app : world.apps)
            if (isSameOrBelow(app.path, file.path)) invalid(at, "would replace the bundle " + app.path);
        world.files.push_back(std::move(file));
    });

    if (const json* elections = top.take("elections")) {
        if (!elections->is_object()) invalid("elections", "must be an object");
        for (const auto& [id, value] : elections->items()) {
            const std::string at = "elections." + id;
            const auto election = value.is_string() ? electionFromWord(value.get<std::string>()) : std::nullopt;
            if (!election) invalid(at, "must be \"use\" or \"ignore\"");
            if (!registered.contains(id)) invalid(at, "names no registered extension");
            world.elections[id] = *election;
        }
    }
    top.finish();
    return world;
}

}  // namespace

std::string extensionBundlePath(const AppDescription& app, const ExtensionDescription& extension) {
    return app.path + "/Contents/PlugIns/" + extension.name + ".appex";
}

std::string extensionExecutablePath(const AppDescription& app, const ExtensionDescription& extension) {
    const std::string bundle = extensionBundlePath(app, extension);
    if (extension.layout == BundleLayout::flat) return bundle + "/" + extension.executable;
    return bundle + "/Contents/MacOS/" + extension.executable;
}

Expected<WorldDescription> parseWorldDescription(std::string_view text, const std::string& baseDir) {
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return simError("not valid JSON (or not UTF-8)");
    try {
        return describe(doc, baseDir);
    } catch (const Invalid& e) {
        return simError(e.message);
    }
}

Expected<WorldDescription> loadWorldDescription(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return simError("no such description: " + path, errno);
    const bool isDir = S_ISDIR(st.st_mode);
    const std::string file = isDir ? path + "/world.json" : path;
    auto text = readFile(file);
    if (!text) return text.error();
    auto world = parseWorldDescription(*text, isDir ? path : dirName(path));
    if (!world) return simError(file + ": " + world.error().description);
    return world;
}

}  // namespace tessamir::sim
