// Any text as a dynamic type identifier, as an app's declaration may name one as a parent:
// decoding it must never crash, and an identifier made from an extension must give back
// exactly that extension's text and public.data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/DynamicTypes.h"
#include "platform/TypeCatalog.h"

using namespace tessamir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)dynamicTypeParents(input);
    if (const auto text = decodeDynamicText(input)) {
        // Re-encoding what was decoded gives the identifier back up to its padding bits.
        const std::string again = "dyn.a" + encodeDynamicText(*text);
        if (!input.starts_with(again.substr(0, again.size() - 1))) std::abort();
    }
    // As a type the catalog does not declare, its parents are what it decodes to.
    const auto levels = systemTypeCatalog().supertypeLevels(input);
    for (const auto& [type, level] : levels)
        if (type == input || level == 0) std::abort();

    const std::string made = dynamicTypeForFilenameExtension(input);
    if (decodeDynamicText(made) != "?0=6:1=" + std::string(input)) std::abort();
    if (input.find(':') == std::string_view::npos && dynamicTypeParents(made) != std::vector<std::string>{"public.data"})
        std::abort();
    return 0;
}
