#include "platform/TypeCatalog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
              (Strings{"public.script", "public.source-code", "public.plain-text", "public.text", "public.data",
                       "public.content", "public.item"}));
    EXPECT_EQ(system.supertypes("public.png"), (Strings{"public.image", "public.data", "public.content", "public.item"}));
    EXPECT_EQ(system.supertypes("public.folder"), (Strings{"public.directory", "public.item"}));
    EXPECT_EQ(system.typeForFilenameExtension("JPG"), "public.jpeg");
    EXPECT_EQ(system.typeForFilenameExtension("csv"), "public.comma-separated-values-text");
    // Every parent named is itself declared.
    for (const char* id : {"public.zip-archive", "com.apple.application-bundle", "public.heic", "public.vcard"})
        for (const std::string& parent : system.supertypes(id)) EXPECT_NE(system.find(parent), nullptr) << parent;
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
        {tree.write("unknown.zzz", "x"), "public.data"},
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
        {tree.path() + "/Plug.appex", "com.apple.app-extension"},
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
