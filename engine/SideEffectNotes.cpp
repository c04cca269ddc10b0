#include "engine/SideEffectNotes.h"

#include <functional>
#include <map>

namespace tessamir {
namespace {

using NoteTable = std::map<std::string, std::string, std::less<>>;

NoteTable buildNotes() {
    const std::string highland =
        "Highland's Quick Look plugin also previews Fountain screenplay files (and Textbundle); "
        "ignoring it disables previews for those file types too, not just this one.";
    const std::string nova =
        "Nova's Quick Look plugin provides syntax-highlighted previews for every source code and "
        "config file type Nova supports; ignoring it disables those previews too, not just this one.";
    return {
        {"com.quoteunquoteapps.highland.pro.qlplugin", highland},
        {"com.quoteunquoteapps.highland2.qlplugin", highland},
        {"com.panic.Nova.NovaQuickLookPreview", nova},
        {"com.panic.Nova.QuickLookPreviewExtension", nova},
    };
}

const NoteTable& notes() {
    // Built on first use; the language guarantees one initialisation even when the first
    // lookups race. Never destroyed, so a lookup during shutdown stays valid.
    static const NoteTable* const table = new NoteTable(buildNotes());
    return *table;
}

}  // namespace

std::optional<std::string> sideEffectNote(std::string_view bundleID) {
    const NoteTable& table = notes();
    const auto it = table.find(bundleID);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace tessamir
