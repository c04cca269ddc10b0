#pragma once

// How a text of the core becomes a Qt text, written once for every screen. A text the core
// composed is shown as written; one that carries names, paths or a tool's words from
// elsewhere is made visible first, so that no control or bidirectional character hides in
// a label.

#include <QString>

#include <string>
#include <string_view>

#include "engine/text/VisibleText.h"

namespace tessamir {

inline QString qtText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

inline QString visibleQtText(std::string_view text) { return QString::fromStdString(visibleText(text)); }

}  // namespace tessamir
