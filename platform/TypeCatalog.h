#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/plist/PropertyList.h"
#include "platform/SystemRoot.h"

namespace tessamir {

// One uniform type declaration, as bundles declare them in their Info.plist.
struct TypeDeclaration {
    std::string identifier;                       // UTTypeIdentifier
    std::vector<std::string> conformsTo;          // UTTypeConformsTo, in declaration order
    std::vector<std::string> filenameExtensions;  // UTTypeTagSpecification > public.filename-extension
    std::vector<std::string> mimeTypes;           // UTTypeTagSpecification > public.mime-type

    friend bool operator==(const TypeDeclaration&, const TypeDeclaration&) = default;
};

// The declarations under key ("UTExportedTypeDeclarations", "UTImportedTypeDeclarations") of
// an Info.plist. Entries that are not dictionaries or lack an identifier are skipped; a
// string where an array belongs counts as a one-element array.
std::vector<TypeDeclaration> typeDeclarations(const PropertyList& infoPlist, std::string_view key);

// Which types exist, what they conform to and which file name extensions they claim.
// The first declaration of an identifier wins; later ones are ignored whole.
class TypeCatalog {
public:
    // source: the app that declares it ("Example.app"); empty for the system's own.
    void add(TypeDeclaration declaration, std::string source = {});
    void add(std::vector<TypeDeclaration> declarations, const std::string& source = {});

    const TypeDeclaration* find(std::string_view identifier) const;
    std::size_t size() const { return declarations_.size(); }

    // Who declared the identifier: an app's folder name, or empty for the system or nobody.
    std::string sourceOf(std::string_view identifier) const;

    // The types the identifier conforms to directly: its declaration's, else for a dynamic
    // identifier the types its codes name; else none.
    std::vector<std::string> parents(std::string_view identifier) const;

    // Every type the identifier conforms to, directly or through others: breadth-first in
    // declaration order, each once, the type itself excluded. No implicit parents.
    std::vector<std::string> supertypes(std::string_view identifier) const;

    // The supertypes with the number of conformance steps to each along the shortest chain
    // (1 for a direct parent), in the order of supertypes.
    std::vector<std::pair<std::string, std::size_t>> supertypeLevels(std::string_view identifier) const;

    // Whether identifier is ancestor or conforms to it, directly or through others.
    bool conformsTo(std::string_view identifier, std::string_view ancestor) const;

    // The first declared type whose filename-extension tag equals extension, ignoring
    // ASCII case.
    std::optional<std::string> typeForFilenameExtension(std::string_view extension) const;

    // Every declared type with that filename-extension tag, in declaration order.
    std::vector<std::string> typesForFilenameExtension(std::string_view extension) const;

    // The first such type that conforms to com.apple.package: the type of a folder with
    // that extension.
    std::optional<std::string> packageTypeForFilenameExtension(std::string_view extension) const;

    // For a directory, its package type (as macOS types a package) or else "public.folder";
    // for a regular file with a declared extension, that type; for one with an undeclared
    // extension, its dynamic type; "public.data" for any other existing file; nothing when
    // the path cannot be examined. Symbolic links are followed.
    std::optional<std::string> typeOfFile(const std::string& path) const;

    // The declarations that tag the file's extension as its own type does but lost to it
    // (for a folder only package types count); empty when the file has no type.
    std::vector<std::string> otherTypesOfFile(const std::string& path) const;

    // The file's type followed by its supertypes; empty when it has no type.
    std::vector<std::string> typeTreeOfFile(const std::string& path) const;

private:
    std::vector<TypeDeclaration> declarations_;
    std::vector<std::string> sources_;  // per declaration
    std::unordered_map<std::string, std::size_t> byIdentifier_;
    // lower-cased tag -> the identifiers declaring it, in declaration order
    std::unordered_map<std::string, std::vector<std::string>> byExtension_;
};

// The system's own declarations, compiled into the product.
const TypeCatalog& systemTypeCatalog();

// The system's declarations, then the exported and then the imported declarations of every
// R/Applications/*.app (apps in sorted path order each time). Unreadable apps are skipped.
TypeCatalog loadTypeCatalog(const SystemRoot& root);

// loadTypeCatalog, kept for the process and loaded again when an app under the root
// appears, disappears or has its Info.plist replaced. Safe from any thread.
std::shared_ptr<const TypeCatalog> typeCatalogFor(const SystemRoot& root);

}  // namespace tessamir
