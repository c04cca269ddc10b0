#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include <plist/plist.h>

#include "tests/sim/SimTestSupport.h"
#include "tests/support/ScriptFake.h"

namespace {

using namespace tessamir::simtest;
namespace fs = std::filesystem;

// libplist as an independent reader of what the builder wrote.
struct Plist {
    explicit Plist(const std::string& bytes) { plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root); }
    ~Plist() {
        if (root) plist_free(root);
    }
    Plist(const Plist&) = delete;
    Plist& operator=(const Plist&) = delete;
    plist_t root = nullptr;
};

plist_t at(plist_t node, std::initializer_list<const char*> keys) {
    for (const char* key : keys) node = node && plist_get_node_type(node) == PLIST_DICT ? plist_dict_get_item(node, key) : nullptr;
    return node;
}

std::string text(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return "<not a string>";
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string out = value ? value : "";
    free(value);
    return out;
}

std::vector<std::string> texts(plist_t node) {
    std::vector<std::string> out;
    if (!node || plist_get_node_type(node) != PLIST_ARRAY) return {"<not an array>"};
    for (uint32_t i = 0; i < plist_array_get_size(node); ++i) out.push_back(text(plist_array_get_item(node, i)));
    return out;
}

ino_t inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

constexpr const char* kDescription = R"({
  "apps": [
    {"path": "/Applications/Inkwell.app", "bundleID": "app.inkwell.Inkwell", "version": "3.2", "plistFormat": "binary",
     "exportedTypes": [{"identifier": "net.daringfireball.markdown", "conformsTo": ["public.plain-text"],
                        "extensions": ["md", "markdown"], "mimeTypes": ["text/markdown"], "description": "Markdown"}],
     "importedTypes": [{"identifier": "org.textbundle.package", "conformsTo": ["com.apple.package"]}],
     "extensions": [
       {"name": "InkwellQuickLook", "bundleID": "app.inkwell.Inkwell.QuickLook", "executable": "InkwellQL",
        "contentTypes": ["net.daringfireball.markdown", "public.plain-text"], "plistFormat": "binary"},
       {"name": "Flat", "bundleID": "app.inkwell.Inkwell.Flat", "version": "1.1", "layout": "flat", "registered": false}]}
  ],
  "elections": {"app.inkwell.Inkwell.QuickLook": "use"},
  "files": [
    {"path": "/Users/demo/Documents/notes.md", "text": "# Notes\n\tline two\n"},
    {"path": "/Users/demo/Documents/empty.txt", "text": ""}
  ]
})";

class WorldBuilder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err; }
    World world{kDescription};
};

TEST_F(WorldBuilder, WritesAppPlistInMacFormat) {
    const std::string bytes = readFile(world.path("/Applications/Inkwell.app/Contents/Info.plist"));
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    const Plist info(bytes);
    ASSERT_NE(info.root, nullptr);
    EXPECT_EQ(text(at(info.root, {"CFBundleIdentifier"})), "app.inkwell.Inkwell");
    EXPECT_EQ(text(at(info.root, {"CFBundleShortVersionString"})), "3.2");
    plist_t exported = at(info.root, {"UTExportedTypeDeclarations"});
    ASSERT_TRUE(exported && plist_get_node_type(exported) == PLIST_ARRAY && plist_array_get_size(exported) == 1);
    plist_t md = plist_array_get_item(exported, 0);
    EXPECT_EQ(text(at(md, {"UTTypeIdentifier"})), "net.daringfireball.markdown");
    EXPECT_EQ(texts(at(md, {"UTTypeConformsTo"})), std::vector<std::string>{"public.plain-text"});
    EXPECT_EQ(text(at(md, {"UTTypeDescription"})), "Markdown");
    EXPECT_EQ(texts(at(md, {"UTTypeTagSpecification", "public.filename-extension"})), (std::vector<std::string>{"md", "markdown"}));
    EXPECT_EQ(texts(at(md, {"UTTypeTagSpecification", "public.mime-type"})), std::vector<std::string>{"text/markdown"});
    plist_t imported = at(info.root, {"UTImportedTypeDeclarations"});
    ASSERT_TRUE(imported && plist_array_get_size(imported) == 1);
    EXPECT_EQ(text(at(plist_array_get_item(imported, 0), {"UTTypeIdentifier"})), "org.textbundle.package");
}

TEST_F(WorldBuilder, WritesExtensionPlistsInBothLayouts) {
    const std::string appex = world.path("/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex");
    const std::string bytes = readFile(appex + "/Contents/Info.plist");
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    const Plist info(bytes);
    EXPECT_EQ(text(at(info.root, {"CFBundleIdentifier"})), "app.inkwell.Inkwell.QuickLook");
    EXPECT_EQ(text(at(info.root, {"CFBundleShortVersionString"})), "3.2");  // the app's version by default
    EXPECT_EQ(text(at(info.root, {"CFBundleExecutable"})), "InkwellQL");
    EXPECT_EQ(text(at(info.root, {"CFBundlePackageType"})), "XPC!");
    EXPECT_EQ(text(at(info.root, {"NSExtension", "NSExtensionPointIdentifier"})), "com.apple.quicklook.preview");
    EXPECT_EQ(texts(at(info.root, {"NSExtension", "NSExtensionAttributes", "QLSupportedContentTypes"})),
              (std::vector<std::string>{"net.daringfireball.markdown", "public.plain-text"}));
    EXPECT_EQ(inode(appex + "/Contents/MacOS/InkwellQL"), inode(simBinary()));

    const std::string flat = world.path("/Applications/Inkwell.app/Contents/PlugIns/Flat.appex");
    EXPECT_FALSE(fs::exists(flat + "/Contents"));
    const std::string flatBytes = readFile(flat + "/Info.plist");
    EXPECT_EQ(flatBytes.substr(0, 5), "<?xml");
    const Plist flatInfo(flatBytes);
    EXPECT_EQ(text(at(flatInfo.root, {"CFBundleIdentifier"})), "app.inkwell.Inkwell.Flat");
    EXPECT_EQ(texts(at(flatInfo.root, {"NSExtension", "NSExtensionAttributes", "QLSupportedContentTypes"})),
              std::vector<std::string>{});
    EXPECT_EQ(inode(flat + "/Flat"), inode(simBinary()));
}

TEST_F(WorldBuilder, LaysOutToolsRegistryAndFiles) {
    for (const char* tool : {"/usr/bin/pluginkit", "/usr/bin/qlmanage", "/usr/bin/killall"})
        EXPECT_EQ(inode(world.path(tool)), inode(simBinary())) << tool;
    EXPECT_EQ(fs::read_symlink(world.path("/bin/ps")), "/bin/ps");
    EXPECT_EQ(readFile(world.path("/Users/demo/Documents/notes.md")), "# Notes\n\tline two\n");
    EXPECT_TRUE(fs::is_regular_file(world.path("/Users/demo/Documents/empty.txt")));
    EXPECT_EQ(readFile(world.path("/Library/Logs/Simulated/tools.log")), "");
    // Unregistered bundles exist on disk but are unknown to pluginkit.
    const RunResult r = world.pluginkit({"-m", "-D", "-v"});
    EXPECT_EQ(r.out.find("Flat"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("+    app.inkwell.Inkwell.QuickLook(3.2)\t", 0), 0u) << r.out;
}

// Managed preferences as an organisation's management leaves them: one domain's forced
// values, for one user or for every user, in either encoding.
TEST(WorldBuilderManagedPreferences, WritesEachDomainsForcedValuesWhereTheUserOrEveryUserFindsThem) {
    World world(R"({"managedPreferences": [
        {"domain": "com.halverin.Tessamir", "values": {"Policy": {"tessamirPolicy": 1, "removeDerivedDataCopies": true,
                                                                 "elections": {"com.example.p": "ignore"}}}},
        {"domain": "com.halverin.Tessamir", "user": "demo", "plistFormat": "binary", "values": {"Level": 2.5, "On": false}}]})");
    ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err;
    const std::string everyone = readFile(world.path("/Library/Managed Preferences/com.halverin.Tessamir.plist"));
    EXPECT_EQ(everyone.substr(0, 5), "<?xml");
    const Plist shared(everyone);
    EXPECT_EQ(text(at(shared.root, {"Policy", "elections", "com.example.p"})), "ignore");
    uint64_t version = 0;
    plist_get_uint_val(at(shared.root, {"Policy", "tessamirPolicy"}), &version);
    EXPECT_EQ(version, 1u);
    uint8_t removes = 0;
    plist_get_bool_val(at(shared.root, {"Policy", "removeDerivedDataCopies"}), &removes);
    EXPECT_TRUE(removes);

    const std::string own = readFile(world.path("/Library/Managed Preferences/demo/com.halverin.Tessamir.plist"));
    EXPECT_EQ(own.substr(0, 8), "bplist00");
    const Plist user(own);
    double level = 0;
    plist_get_real_val(at(user.root, {"Level"}), &level);
    EXPECT_EQ(level, 2.5);
    ASSERT_NE(at(user.root, {"On"}), nullptr);
    EXPECT_EQ(plist_get_node_type(at(user.root, {"On"})), PLIST_BOOLEAN);
}

TEST_F(WorldBuilder, RefreshToolsRelinksAndKeepsElections) {
    ASSERT_EQ(world.pluginkit({"-e", "ignore", "-i", "app.inkwell.Inkwell.QuickLook"}).exitCode, 0);
    const std::string exe = world.path("/Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex/Contents/MacOS/InkwellQL");
    fs::remove(world.path("/usr/bin/qlmanage"));
    fs::remove(exe);
    // A new file, not a write through the hard link: that would overwrite the built binary.
    tessamir::testing::writeScript(world.path("/usr/bin/pluginkit"), "exit 99\n");

    const RunResult refreshed = run(simBinary(), {"refresh-tools", world.root()});
    ASSERT_EQ(refreshed.exitCode, 0) << refreshed.err;
    for (const std::string& p : {world.path("/usr/bin/pluginkit"), world.path("/usr/bin/qlmanage"), exe})
        EXPECT_EQ(inode(p), inode(simBinary())) << p;
    EXPECT_EQ(world.pluginkit({"-m"}).out, "-    app.inkwell.Inkwell.QuickLook(3.2)\n");

    TempDir notAWorld;
    const RunResult refused = run(simBinary(), {"refresh-tools", notAWorld.path()});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("is not a simulated world"), std::string::npos) << refused.err;
}

TEST(WorldBuilderTarget, RefusesANonEmptyFolderAndBuildsIntoAnEmptyOne) {
    TempDir dir;
    const std::string description = dir.path() + "/d.json";
    writeFile(description, R"({"apps": []})");
    const std::string target = dir.path() + "/world";
    fs::create_directory(target);
    writeFile(target + "/precious.txt", "keep me");

    const RunResult refused = run(simBinary(), {"build", description, target});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.err, "tessamir-sim: " + target + " is not empty; refusing to build a world over it\n");
    EXPECT_EQ(readFile(target + "/precious.txt"), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);

    fs::remove(target + "/precious.txt");
    const RunResult built = run(simBinary(), {"build", description, target});
    EXPECT_EQ(built.exitCode, 0) << built.err;
    EXPECT_TRUE(fs::exists(target + "/usr/bin/pluginkit"));
    EXPECT_EQ(run(target + "/usr/bin/pluginkit", {"-m"}).out, "");
}

TEST(WorldBuilderTarget, CopiesTheBinaryOnceOntoAnotherFileSystem) {
    struct stat shm {};
    struct stat binary {};
    if (stat("/dev/shm", &shm) != 0 || stat(simBinary().c_str(), &binary) != 0 || shm.st_dev == binary.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than the build";
    TempDir dir("/dev/shm");
    const std::string description = dir.path() + "/d.json";
    writeFile(description, R"({"apps": [{"path": "/Applications/A.app", "bundleID": "com.example.a",
                               "extensions": [{"name": "P", "bundleID": "com.example.a.p"}]}]})");
    const std::string root = dir.path() + "/world";
    const RunResult built = run(simBinary(), {"build", description, root});
    ASSERT_EQ(built.exitCode, 0) << built.err;

    const std::vector<std::string> executables = {root + "/usr/bin/pluginkit", root + "/usr/bin/qlmanage",
                                                  root + "/usr/bin/killall",
                                                  root + "/Applications/A.app/Contents/PlugIns/P.appex/Contents/MacOS/P"};
    const auto sameCopy = [&] {
        const ino_t first = inode(executables[0]);
        for (const std::string& exe : executables) EXPECT_EQ(inode(exe), first) << exe;
        EXPECT_NE(first, inode(simBinary()));
    };
    sameCopy();
    EXPECT_EQ(run(root + "/usr/bin/pluginkit", {"-m"}).out, "     com.example.a.p(1.0)\n");

    const RunResult refreshed = run(simBinary(), {"refresh-tools", root});
    ASSERT_EQ(refreshed.exitCode, 0) << refreshed.err;
    sameCopy();
    EXPECT_EQ(run(root + "/usr/bin/pluginkit", {"-m"}).out, "     com.example.a.p(1.0)\n");
}

struct BadDescription {
    const char* name;
    std::string json;
    std::string message;  // expected in the error
};

std::string app(const std::string& fields) {
    return R"({"apps": [{"path": "/Applications/A.app", "bundleID": "com.example.a")" + fields + "}]}";
}
std::string extension(const std::string& fields) {
    return app(R"(, "extensions": [{"name": "P", "bundleID": "com.example.a.p")" + fields + "}]");
}

TEST(WorldBuilderDescription, RefusesBadDescriptionsCleanly) {
    const BadDescription cases[] = {
        {"not JSON", "{\"apps\": [", "not valid JSON"},
        {"not UTF-8", "{\"apps\": [], \"files\": [{\"path\": \"/x\", \"text\": \"\xff\"}]}", "not valid JSON"},
        {"not an object", "[]", "description: must be an object"},
        {"unknown top-level key", R"({"application": []})", "description: unknown key \"application\""},
        {"apps not an array", R"({"apps": {}})", "apps: must be an array"},
        {"app missing path", R"({"apps": [{"bundleID": "com.example.a"}]})", "apps[0].path: is missing"},
        {"relative app path", R"({"apps": [{"path": "Applications/A.app", "bundleID": "a.b"}]})", "apps[0].path: must be an absolute path"},
        {"dot-dot in path", R"({"apps": [{"path": "/Applications/../A.app", "bundleID": "a.b"}]})", "apps[0].path: must be an absolute path"},
        {"path not an app", R"({"apps": [{"path": "/Applications/A", "bundleID": "a.b"}]})", "apps[0].path: must name a NAME.app folder"},
        {"app over the tools", R"({"apps": [{"path": "/usr/bin/A.app", "bundleID": "a.b"}]})", "apps[0].path: collides with the world's own /usr/bin"},
        {"missing bundle ID", R"({"apps": [{"path": "/Applications/A.app"}]})", "apps[0].bundleID: is missing"},
        {"bundle ID with a blank", R"({"apps": [{"path": "/Applications/A.app", "bundleID": "a b"}]})", "apps[0].bundleID: must be a non-empty identifier"},
        {"bundle ID not a string", R"({"apps": [{"path": "/Applications/A.app", "bundleID": 7}]})", "apps[0].bundleID: must be a string"},
        {"unknown app key", app(R"(, "bundleId": "x")"), "apps[0]: unknown key \"bundleId\""},
        {"bad plist format", app(R"(, "plistFormat": "json")"), "apps[0].plistFormat: must be \"xml\" or \"binary\", not \"json\""},
        {"type without identifier", app(R"(, "exportedTypes": [{"conformsTo": []}])"), "apps[0].exportedTypes[0].identifier: is missing"},
        {"conformsTo not an array", app(R"(, "importedTypes": [{"identifier": "a.b", "conformsTo": "public.data"}])"),
         "apps[0].importedTypes[0].conformsTo: must be an array of strings"},
        {"extension without name", app(R"(, "extensions": [{"bundleID": "a.b"}])"), "apps[0].extensions[0].name: is missing"},
        {"extension name with slash", extension(R"(, "name": "x/y")"), "apps[0].extensions[0]"},
        {"extension name path", app(R"(, "extensions": [{"name": "../P", "bundleID": "a.b"}])"), "apps[0].extensions[0].name: must be a plain file name"},
        {"executable path", extension(R"(, "executable": "bin/x")"), "apps[0].extensions[0].executable: must be a plain file name"},
        {"content type number", extension(R"(, "contentTypes": ["public.png", 3])"), "apps[0].extensions[0].contentTypes[1]: must be a string"},
        {"bad layout", extension(R"(, "layout": "bundle")"), "apps[0].extensions[0].layout: must be \"contents\" or \"flat\""},
        {"registered not boolean", extension(R"(, "registered": "yes")"), "apps[0].extensions[0].registered: must be true or false"},
        {"bad timestamp", extension(R"(, "registeredAt": "2024-13-01 00:00:00 +0000")"), "apps[0].extensions[0].registeredAt: must look like"},
        {"bad uuid", extension(R"(, "uuid": "not-a-uuid")"), "apps[0].extensions[0].uuid: must look like"},
        {"version with a tab", extension(R"(, "version": "1\t2")"), "apps[0].extensions[0].version: must not contain control characters"},
        {"two extensions one name",
         app(R"(, "extensions": [{"name": "P", "bundleID": "a.b"}, {"name": "P", "bundleID": "a.c"}])"),
         "apps[0].extensions[1].name: \"P\" is used twice in this app"},
        {"duplicate app", R"({"apps": [{"path": "/Applications/A.app", "bundleID": "a.b"}, {"path": "/Applications/A.app", "bundleID": "a.c"}]})",
         "apps[1].path: overlaps apps[0]"},
        {"nested app", R"({"apps": [{"path": "/Applications/A.app", "bundleID": "a.b"}, {"path": "/Applications/A.app/Contents/B.app", "bundleID": "a.c"}]})",
         "apps[1].path: overlaps apps[0]"},
        {"election of unknown ID", extension("") .substr(0, extension("").size() - 1) + R"(, "elections": {"com.example.zzz": "use"}})",
         "elections.com.example.zzz: names no registered extension"},
        {"election of unregistered", extension(R"(, "registered": false)").substr(0, extension(R"(, "registered": false)").size() - 1) +
         R"(, "elections": {"com.example.a.p": "use"}})", "elections.com.example.a.p: names no registered extension"},
        {"bad election word", extension("").substr(0, extension("").size() - 1) + R"(, "elections": {"com.example.a.p": "default"}})",
         "elections.com.example.a.p: must be \"use\" or \"ignore\""},
        {"fault for unknown tool", R"({"faults": [{"tool": "ps"}]})", "faults[0]: \"tool\" must be"},
        {"fault status too big", R"({"faults": [{"tool": "pluginkit", "status": 300}]})", "faults[0]: \"status\" must be an integer from 0 to 255"},
        {"fault args not strings", R"({"faults": [{"tool": "pluginkit", "args": [1]}]})", "faults[0]: \"args\" must be an array of strings"},
        {"file without content", R"({"files": [{"path": "/x.txt"}]})", "files[0]: needs exactly one of \"text\" and \"source\""},
        {"file with both", R"({"files": [{"path": "/x.txt", "text": "a", "source": "b"}]})", "files[0]: needs exactly one of"},
        {"missing source", R"({"files": [{"path": "/x.txt", "source": "no-such-sample.txt"}]})", "files[0].source: no such file"},
        {"source outside", R"({"files": [{"path": "/x.txt", "source": "../etc/passwd"}]})", "files[0].source: must be a relative path inside"},
        {"absolute source", R"({"files": [{"path": "/x.txt", "source": "/etc/passwd"}]})", "files[0].source: must be a relative path inside"},
        {"file twice", R"({"files": [{"path": "/x.txt", "text": ""}, {"path": "/x.txt", "text": ""}]})", "files[1].path: /x.txt is listed twice"},
        {"file over the registry", R"({"files": [{"path": "/Library/Simulated/pluginkit.json", "text": "{}"}]})",
         "files[0].path: collides with the world's own /Library/Simulated"},
        {"file replacing a bundle", app(R"(}], "files": [{"path": "/Applications/A.app", "text": "x")"), "files[0].path: would replace the bundle"},
        {"managed without domain", R"({"managedPreferences": [{"values": {}}]})", "managedPreferences[0].domain: is missing"},
        {"managed domain a path", R"({"managedPreferences": [{"domain": "../x", "values": {}}]})",
         "managedPreferences[0].domain: must not contain \"/\""},
        {"managed user a path", R"({"managedPreferences": [{"domain": "a.b", "user": "..", "values": {}}]})",
         "managedPreferences[0].user: must be a user name"},
        {"managed values not an object", R"({"managedPreferences": [{"domain": "a.b", "values": [1]}]})",
         "managedPreferences[0].values: must be an object"},
        {"managed null", R"({"managedPreferences": [{"domain": "a.b", "values": {"Policy": {"x": [null]}}}]})",
         "managedPreferences[0].values.Policy.x[0]: a property list cannot hold null"},
        {"managed twice", R"({"managedPreferences": [{"domain": "a.b", "values": {}}, {"domain": "a.b", "values": {}}]})",
         "managedPreferences[1]: /Library/Managed Preferences/a.b.plist is written twice"},
        {"managed unknown key", R"({"managedPreferences": [{"domain": "a.b", "values": {}, "forced": true}]})",
         "managedPreferences[0]: unknown key \"forced\""},
    };
    for (const BadDescription& c : cases) {
        TempDir dir;
        const std::string description = dir.path() + "/world.json";
        writeFile(description, c.json);
        const std::string target = dir.path() + "/world";
        const RunResult r = run(simBinary(), {"build", description, target});
        EXPECT_NE(r.exitCode, 0) << c.name;
        EXPECT_EQ(r.signal, 0) << c.name;
        EXPECT_EQ(r.err.rfind("tessamir-sim: " + description + ": ", 0), 0u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        // Nothing was built: only the description is in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.name;
    }
}

TEST(WorldBuilderDescription, FailureWhileBuildingLeavesNothingBehind) {
    // Valid description, but a file is to be written where the builder makes a folder.
    TempDir dir;
    const std::string description = dir.path() + "/world.json";
    writeFile(description, R"({"apps": [{"path": "/Applications/A.app", "bundleID": "a.b"}],
                               "files": [{"path": "/Applications/A.app/Contents/Info.plist/x", "text": ""}]})");
    const RunResult r = run(simBinary(), {"build", description, dir.path() + "/world"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.rfind("tessamir-sim: ", 0), 0u) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WorldBuilderCommandLine, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"build"}, {"build", "only-one"}, {"frobnicate", "a", "b"}}) {
        const RunResult r = run(simBinary(), args);
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_EQ(r.err.rfind("usage: tessamir-sim build DESCRIPTION DIR", 0), 0u) << r.err;
    }
    const RunResult missing = run(simBinary(), {"build", "/nonexistent/description", "/tmp/never"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "tessamir-sim: no such description: /nonexistent/description\n");
}

TEST(DemoWorld, BuildsWithItsConflictsAndSamples) {
    TempDir dir;
    const std::string root = dir.path() + "/demo";
    const RunResult built = run(simBinary(), {"build", demoDescription(), root});
    ASSERT_EQ(built.exitCode, 0) << built.err;

    const RunResult listing = run(root + "/usr/bin/pluginkit", {"-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    const std::string& out = listing.out;
    const char* expectedPrefixes[] = {
        "+    app.inkwell.Inkwell.QuickLook(3.2)\t",
        "+    com.quoteunquoteapps.highland2.qlplugin(",
        "     com.panic.Nova.QuickLookPreviewExtension(",
        "-    com.ledgerline.Tabula.QuickLookCSV(",
        "=    app.inkwell.Inkwell.QuickLook(2.4)\t",  // registered before the current copy
        "     dev.fountainkit.FountainKit.Preview(",
    };
    const std::string lines = "\n" + out;
    for (const char* prefix : expectedPrefixes) EXPECT_NE(lines.find(std::string("\n") + prefix), std::string::npos) << prefix << "\n" << out;
    EXPECT_NE(out.find("\t/Users/demo/Library/Developer/Xcode/DerivedData/"), std::string::npos);
    EXPECT_EQ(out.find("Thumbnail"), std::string::npos) << "other extension points are filtered out";
    EXPECT_NE(run(root + "/usr/bin/pluginkit", {"-m"}).out.find("app.inkwell.Inkwell.Thumbnail"), std::string::npos);

    int plus = 0, minus = 0, blank = 0, superseded = 0;
    for (std::size_t pos = 0; pos < out.size(); pos = out.find('\n', pos) + 1) {
        plus += out[pos] == '+';
        minus += out[pos] == '-';
        blank += out[pos] == ' ';
        superseded += out[pos] == '=';
    }
    EXPECT_GT(plus, 0);
    EXPECT_GT(minus, 0);
    EXPECT_GT(blank, 0);
    EXPECT_EQ(superseded, 1);

    const std::string docs = root + "/Users/demo/Documents/";
    for (const char* name : {"notes.md", "screenplay.fountain", "script.py", "data.csv", "readme.txt"})
        EXPECT_GT(fs::file_size(docs + name), 0u) << name;
    EXPECT_EQ(readFile(docs + "photo.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(readFile(docs + "archive.zip").substr(0, 4), "PK\x03\x04");
    EXPECT_TRUE(fs::is_regular_file(root + "/Applications/Tabula.app/Contents/PlugIns/TabulaQuickLook.appex/Info.plist"));
}

}  // namespace
