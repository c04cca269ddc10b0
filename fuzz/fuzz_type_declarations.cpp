// Any bytes as an app's Info.plist: loading its type declarations and walking the
// conformances must never crash or loop, whatever cycles the declarations hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/plist/PropertyListReader.h"
#include "platform/TypeCatalog.h"

using namespace tessamir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto plist = parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!plist) return 0;
    TypeCatalog catalog = systemTypeCatalog();
    catalog.add(typeDeclarations(*plist, "UTExportedTypeDeclarations"));
    catalog.add(typeDeclarations(*plist, "UTImportedTypeDeclarations"));
    for (const auto& declaration : typeDeclarations(*plist, "UTExportedTypeDeclarations")) {
        const auto supertypes = catalog.supertypes(declaration.identifier);
        for (const auto& parent : supertypes)
            if (parent == declaration.identifier) std::abort();
        // A declaration that won its identifier makes each of its extensions known.
        if (catalog.find(declaration.identifier) && *catalog.find(declaration.identifier) == declaration)
            for (const auto& extension : declaration.filenameExtensions)
                if (!extension.empty() && !catalog.typeForFilenameExtension(extension)) std::abort();
    }
    return 0;
}
