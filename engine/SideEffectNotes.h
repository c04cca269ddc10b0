#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessamir {

// The fixed warning for a known extension whose previews cover whole families of other
// file types, so ignoring it costs more than this one type. Exact, case-sensitive lookup.
// Safe to call from any thread, the first call included.
std::optional<std::string> sideEffectNote(std::string_view bundleID);

}  // namespace tessamir
