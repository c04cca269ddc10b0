#include "engine/text/VisibleText.h"

#include <cstdio>

#include "platform/BidiControls.h"
#include "platform/Utf8.h"

namespace tessamir {

std::string visibleText(std::string_view text) {
    // Every bidirectional control is encoded with a lead byte of 0xD8 or 0xE2.
    if (text.find('\xD8') == std::string_view::npos && text.find('\xE2') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint;
        const std::size_t length = utf8::decodeAt(text, i, codePoint);
        if (isBidiControl(codePoint)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(codePoint));
            out += escape;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace tessamir
