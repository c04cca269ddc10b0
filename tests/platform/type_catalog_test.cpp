#include "platform/TypeCatalog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/plist/PropertyListXmlWriter.h"
#include "tests/support/TempDir.h"

namespace tessamir {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using testing::TempDir;

TypeDeclaration decl(std::string id, Strings parents, Strings extensions = {}) {
    return {std::move(id), std::move(parents), std::move(extensions), {}};
}

TEST(TypeCatalog, SupertypesAreBreadthFirstInDeclarationOrderEachOnce) {
    TypeCatalog catalog;
    catalog.add({decl("t", {"a", "b"}), decl("a", {"c", "d"}), decl("b", {"d", "e"}), decl("c", {"t"}),
                 decl("d", {}), decl("e", {"f"})});
    EXPECT_EQ(catalog.supertypes("t"), (Strings{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(catalog.supertypes("d"), Strings{});
    EXPECT_EQ(catalog.supertypes("unknown"), Strings{});
    // A cycle back to the type itself does not list it.
    EXPECT_EQ(catalog.supertypes("c"), (Strings{"t", "a", "b", "d", "e", "f"}));
}

TEST(TypeCatalog, FirstDeclarationOfAnIdentifierWinsWhole) {
    TypeCatalog catalog;
    catalog.add(decl("x.first", {"public.text"}, {"md"}));
    catalog.add(decl("x.first", {"public.data"}, {"markdown"}));
    catalog.add(decl("x.second", {"public.data"}, {"MD", "mkd"}));
    EXPECT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog.find("x.first")->conformsTo, Strings{"public.text"});
    EXPECT_EQ(catalog.typeForFilenameExtension("md"), "x.first");
    EXPECT_EQ(catalog.typeForFilenameExtension("Md"), "x.first");
    EXPECT_EQ(catalog.typeForFilenameExtension("markdown"), std::nullopt);
    EXPECT_EQ(catalog.typeForFilenameExtension("MKD"), "x.second");
}

TEST(SystemTypeCatalog, RealConformances) {
    const TypeCatalog& system = systemTypeCatalog();
    EXPECT_GE(system.size(), 60u);
    EXPECT_EQ(system.supertypes("public.plain-text"), (Strings{"public.text", "public.data", "public.content", "public.item"}));
    EXPECT_EQ(system.supertypes("public.python-script"),
              (Strings{"public.shell-script", "public.script", "public.source-code", "public.plain-text", "public.text",
                       "public.data", "public.content", "public.item"}));
    EXPECT_EQ(system.supertypes("public.png"), (Strings{"public.image", "public.data", "public.content", "public.item"}));
    EXPECT_EQ(system.supertypes("public.folder"), (Strings{"public.directory", "public.item"}));
    EXPECT_EQ(system.typeForFilenameExtension("JPG"), "public.jpeg");
    EXPECT_EQ(system.typeForFilenameExtension("csv"), "public.comma-separated-values-text");
    // Every parent named is itself declared.
    for (const char* id : {"public.zip-archive", "com.apple.application-bundle", "public.heic", "public.vcard"})
        for (const std::string& parent : system.supertypes(id)) EXPECT_NE(system.find(parent), nullptr) << parent;
}

// The system's own types, as macOS declares them itself; others on the Mac the trees come from
// were declared by its apps.
bool isSystemType(const std::string& type) {
    for (const char* prefix : {"public.", "com.apple.", "com.netscape.", "com.sun.", "net.daringfireball.", "dyn."})
        if (type.starts_with(prefix)) return true;
    return false;
}

TEST(SystemTypeCatalog, GivesTheTreesOfARealMac) {
    std::ifstream table(TESSAMIR_REAL_TYPE_TREES);
    ASSERT_TRUE(table) << TESSAMIR_REAL_TYPE_TREES;
    TempDir files;
    const TypeCatalog& system = systemTypeCatalog();
    std::size_t rows = 0, compared = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        ++rows;
        std::istringstream fields(line);
        std::string extension, type;
        fields >> extension >> type;
        const std::set<std::string> real{std::istream_iterator<std::string>(fields), {}};
        if (!isSystemType(type)) continue;
        ++compared;
        const std::string path = files.path() + "/sample." + extension;
        if (real.count("public.directory")) fs::create_directories(path);
        else files.write("sample." + extension, "x");
        const Strings tree = system.typeTreeOfFile(path);
        ASSERT_FALSE(tree.empty()) << extension;
        EXPECT_EQ(tree.front(), type) << extension;
        EXPECT_EQ(std::set<std::string>(tree.begin(), tree.end()), real) << extension;
    }
    EXPECT_EQ(rows, 154u);
    EXPECT_EQ(compared, 149u);  // .sql, .tsx, .fs, .dot and .edn were typed by apps on that Mac
}

TEST(TypeCatalog, DynamicParentsAreDecoded) {
    TypeCatalog catalog = systemTypeCatalog();
    catalog.add(decl("org.opml.opml", {"dyn.ah62d4rv4ge8086drru"}, {"opml"}));
    // A parent that is not in the encoding has no parents of its own.
    catalog.add(decl("com.example.odd", {"dyn.not-encoded", "dyn.ah62d4rv4ge80c65u"}, {"odd"}));
    EXPECT_EQ(catalog.supertypes("org.opml.opml"), (Strings{"dyn.ah62d4rv4ge8086drru", "public.data", "public.item"}));
    EXPECT_TRUE(catalog.conformsTo("org.opml.opml", "public.data"));
    EXPECT_EQ(catalog.supertypes("dyn.ah62d4rv4ge8043d2"), (Strings{"public.data", "public.item"}));
    EXPECT_EQ(catalog.supertypes("com.example.odd"),
              (Strings{"dyn.not-encoded", "dyn.ah62d4rv4ge80c65u", "public.data", "public.item"}));
}

TEST(TypeCatalog, LevelsAreTheShortestChains) {
    TypeCatalog catalog;
    // t -> a -> b -> c and t -> c directly: c is one step away, though it is listed last.
    catalog.add({decl("t", {"a", "c"}), decl("a", {"b"}), decl("b", {"c"}), decl("c", {"d"})});
    using Levels = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(catalog.supertypeLevels("t"), (Levels{{"a", 1}, {"c", 1}, {"b", 2}, {"d", 2}}));
    EXPECT_EQ(systemTypeCatalog().supertypeLevels("com.apple.log"),
              (Levels{{"public.log", 1}, {"public.plain-text", 1}, {"public.text", 2}, {"public.data", 3},
                      {"public.content", 3}, {"public.item", 4}}));
    EXPECT_EQ(catalog.supertypeLevels("unknown"), Levels{});
}

TEST(TypeCatalog, OtherDeclarationsOfTheFilesExtension) {
    TempDir tree;
    TypeCatalog catalog = systemTypeCatalog();
    catalog.add(decl("com.a.toml", {"public.plain-text"}, {"toml"}), "A.app");
    catalog.add(decl("com.b.toml", {"public.data"}, {"TOML"}), "B.app");
    catalog.add(decl("com.b.package", {"com.apple.package"}, {"toml"}), "B.app");
    catalog.add(decl("com.c.typescript", {"public.source-code"}, {"ts"}), "C.app");
    EXPECT_EQ(catalog.typeOfFile(tree.write("a.toml", "x")), "com.a.toml");
    EXPECT_EQ(catalog.otherTypesOfFile(tree.path() + "/a.toml"), (Strings{"com.b.toml", "com.b.package"}));
    fs::create_directories(tree.path() + "/folder.toml");
    EXPECT_EQ(catalog.otherTypesOfFile(tree.path() + "/folder.toml"), Strings{});  // the package is its type
    EXPECT_EQ(catalog.otherTypesOfFile(tree.write("movie.ts", "x")), Strings{"com.c.typescript"});
    EXPECT_EQ(catalog.otherTypesOfFile(tree.write("one.txt", "x")), Strings{});
    EXPECT_EQ(catalog.otherTypesOfFile(tree.path() + "/missing.toml"), Strings{});
    EXPECT_EQ(catalog.sourceOf("com.b.toml"), "B.app");
    EXPECT_EQ(catalog.sourceOf("public.mpeg-2-transport-stream"), "");
    EXPECT_EQ(catalog.sourceOf("unknown"), "");
}

TEST(TypeCatalog, TypeOfFile) {
    TempDir tree;
    const TypeCatalog& system = systemTypeCatalog();
    fs::create_directories(tree.path() + "/folder.png");
    ::symlink((tree.path() + "/missing.txt").c_str(), (tree.path() + "/dangling.txt").c_str());
    ::symlink(tree.write("target.py", "x").c_str(), (tree.path() + "/link.txt").c_str());
    const struct {
        std::string path;
        std::optional<std::string> type;
    } cases[] = {
        {tree.write("a.txt", "x"), "public.plain-text"},
        {tree.write("UPPER.TXT", "x"), "public.plain-text"},
        {tree.write("archive.tar.gz", "x"), "org.gnu.gnu-zip-archive"},
        {tree.write(".profile", "x"), "public.data"},
        {tree.write(".hidden.txt", "x"), "public.plain-text"},
        {tree.write("trailing.", "x"), "public.data"},
        {tree.write("noextension", "x"), "public.data"},
        {tree.write("unknown.zzz", "x"), "dyn.ah62d4rv4ge81y8x4"},
        {tree.path() + "/folder.png", "public.folder"},
        {tree.path() + "/link.txt", "public.plain-text"},  // the link's own name decides
        {tree.path() + "/dangling.txt", std::nullopt},
        {tree.path() + "/nothing-here.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(system.typeOfFile(c.path), c.type) << c.path;
    EXPECT_EQ(system.typeTreeOfFile(tree.path() + "/nothing-here.txt"), Strings{});
    EXPECT_EQ(system.typeTreeOfFile(tree.path() + "/folder.png"), (Strings{"public.folder", "public.directory", "public.item"}));
}

// A folder is typed by its extension only when a package type declares it, as macOS types
// packages; files keep the first type of their extension.
TEST(TypeCatalog, PackagesAreTypedLikeFiles) {
    TempDir tree;
    TypeCatalog catalog = systemTypeCatalog();
    catalog.add(decl("org.textbundle.package", {"com.apple.package", "public.composite-content"}, {"textbundle"}));
    catalog.add(decl("com.example.deep-package", {"com.apple.application-bundle"}, {"deep"}));
    catalog.add(decl("com.example.flat-doc", {"public.data"}, {"both"}));
    catalog.add(decl("com.example.both-package", {"com.apple.package"}, {"both"}));
    for (const char* folder : {"draft.textbundle", "UPPER.TEXTBUNDLE", "x.deep", "x.both", "Tool.app", "Plug.appex",
                               "folder.png", "Res.bundle", "plain", ".textbundle", "dotted."})
        fs::create_directories(tree.path() + "/" + folder);
    const struct {
        std::string path;
        std::optional<std::string> type;
    } cases[] = {
        {tree.path() + "/draft.textbundle", "org.textbundle.package"},
        {tree.path() + "/draft.textbundle/", "org.textbundle.package"},
        {tree.path() + "/UPPER.TEXTBUNDLE", "org.textbundle.package"},
        {tree.path() + "/x.deep", "com.example.deep-package"},       // conforms through another package type
        {tree.path() + "/x.both", "com.example.both-package"},       // the package type, not the first one
        {tree.write("x.both.file/x.both", "x"), "com.example.flat-doc"},  // a file takes the first type
        {tree.path() + "/Tool.app", "com.apple.application-bundle"},
        {tree.path() + "/Plug.appex", "com.apple.application-and-system-extension"},
        {tree.path() + "/folder.png", "public.folder"},  // public.png is no package
        {tree.path() + "/Res.bundle", "public.folder"},  // com.apple.bundle is no package either
        {tree.path() + "/plain", "public.folder"},
        {tree.path() + "/.textbundle", "public.folder"},
        {tree.path() + "/dotted.", "public.folder"},
    };
    for (const auto& c : cases) EXPECT_EQ(catalog.typeOfFile(c.path), c.type) << c.path;
    EXPECT_EQ(catalog.typeTreeOfFile(tree.path() + "/draft.textbundle"),
              (Strings{"org.textbundle.package", "com.apple.package", "public.composite-content", "public.directory",
                       "public.content", "public.item"}));
    EXPECT_TRUE(catalog.conformsTo("com.apple.package", "com.apple.package"));
    EXPECT_FALSE(catalog.conformsTo("public.folder", "com.apple.package"));
}

PropertyList typeList(const Strings& ids, const std::string& parent, const std::string& extension) {
    PropertyListArray entries;
    for (const std::string& id : ids) {
        PropertyListDictionary tags;
        tags.set("public.filename-extension", PropertyList(extension));
        PropertyListDictionary entry;
        entry.set("UTTypeIdentifier", PropertyList(id));
        entry.set("UTTypeConformsTo", PropertyList(parent));
        entry.set("UTTypeTagSpecification", PropertyList(std::move(tags)));
        entries.push_back(PropertyList(std::move(entry)));
    }
    return PropertyList(std::move(entries));
}

void writeApp(const TempDir& root, const std::string& app, const PropertyList& exported, const PropertyList& imported) {
    PropertyListDictionary info;
    info.set("CFBundleIdentifier", PropertyList("com.example." + app));
    info.set("UTExportedTypeDeclarations", exported);
    info.set("UTImportedTypeDeclarations", imported);
    root.write("Applications/" + app + ".app/Contents/Info.plist", *writeXmlPropertyList(PropertyList(std::move(info))));
}

TEST(TypeCatalog, AppsExportedBeforeImportedInSortedOrder) {
    TempDir root;
    // B imports what A exports differently; A's export wins because exports come first.
    writeApp(root, "B", typeList({"com.b.own"}, "public.plain-text", "bee"),
             typeList({"com.a.fountain"}, "public.data", "fountain"));
    writeApp(root, "A", typeList({"com.a.fountain"}, "public.plain-text", "fountain"),
             typeList({"public.plain-text"}, "public.data", "txt"));
    root.write("Applications/Broken.app/Contents/Info.plist", "<plist><dict><key>x</key>");
    root.write("Applications/NotAnApp/Contents/Info.plist", "junk");
    const TypeCatalog catalog = loadTypeCatalog(SystemRoot(root.path()));
    EXPECT_EQ(catalog.find("com.a.fountain")->conformsTo, Strings{"public.plain-text"});
    EXPECT_EQ(catalog.find("public.plain-text")->conformsTo, Strings{"public.text"});  // system first
    EXPECT_EQ(catalog.typeForFilenameExtension("bee"), "com.b.own");
    EXPECT_EQ(catalog.supertypes("com.a.fountain").front(), "public.plain-text");
    EXPECT_EQ(catalog.sourceOf("com.a.fountain"), "A.app");
    EXPECT_EQ(catalog.sourceOf("com.b.own"), "B.app");
}

TEST(TypeCatalog, DeclarationShapes) {
    PropertyListArray entries;
    entries.push_back(PropertyList("not a dictionary"));
    PropertyListDictionary noId;
    noId.set("UTTypeConformsTo", PropertyList("public.data"));
    entries.push_back(PropertyList(noId));
    PropertyListDictionary odd;
    odd.set("UTTypeIdentifier", PropertyList("com.example.odd"));
    odd.set("UTTypeConformsTo", PropertyList(PropertyListArray{PropertyList("public.text"), PropertyList::integer(4)}));
    PropertyListDictionary tags;
    tags.set("public.filename-extension", PropertyList(PropertyListArray{PropertyList("odd"), PropertyList("od")}));
    tags.set("public.mime-type", PropertyList("text/x-odd"));
    odd.set("UTTypeTagSpecification", PropertyList(tags));
    entries.push_back(PropertyList(odd));
    PropertyListDictionary info;
    info.set("UTExportedTypeDeclarations", PropertyList(std::move(entries)));
    const auto declarations = typeDeclarations(PropertyList(std::move(info)), "UTExportedTypeDeclarations");
    ASSERT_EQ(declarations.size(), 1u);
    EXPECT_EQ(declarations[0], (TypeDeclaration{"com.example.odd", {"public.text"}, {"odd", "od"}, {"text/x-odd"}}));
    EXPECT_TRUE(typeDeclarations(PropertyList("top level string"), "UTExportedTypeDeclarations").empty());
}

TEST(TypeCatalogFor, LoadedOnceAndReloadedWhenAppsChange) {
    TempDir root;
    const SystemRoot system(root.path());
    writeApp(root, "A", typeList({"com.a.one"}, "public.data", "one"), PropertyList(PropertyListArray{}));
    const auto first = typeCatalogFor(system);
    EXPECT_EQ(typeCatalogFor(system), first);  // same object: not loaded again
    EXPECT_NE(first->find("com.a.one"), nullptr);

    writeApp(root, "B", typeList({"com.b.two"}, "public.data", "two"), PropertyList(PropertyListArray{}));
    const auto second = typeCatalogFor(system);
    EXPECT_NE(second, first);
    EXPECT_NE(second->find("com.b.two"), nullptr);

    fs::remove_all(root.path() + "/Applications/A.app");
    EXPECT_EQ(typeCatalogFor(system)->find("com.a.one"), nullptr);
}

}  // namespace
}  // namespace tessamir
