#pragma once

// Colour on a terminal: the state marks and stale paths of list, report and explain, and
// nothing else. The escape sequences are made here and nowhere else.

#include <optional>
#include <string>
#include <string_view>

#include "engine/text/StateMarks.h"

namespace tessamir::cli {

// --color=WHEN.
enum class ColourChoice { automatic, always, never };

// The words of --color, in the order the help names them.
inline constexpr std::string_view kColourWords[] = {"auto", "always", "never"};

// "auto", "always" or "never"; nothing for any other word.
std::optional<ColourChoice> colourChoiceFromWord(std::string_view word);

// Whether standard output is coloured. always and never are what they say (an explicit
// choice wins over the environment); auto colours a terminal only, and not when NO_COLOR is
// set and not empty, or TERM is "dumb". noColor and term are null when unset.
bool coloursOutput(ColourChoice choice, bool outputIsTerminal, const char* noColor, const char* term);

// Appends text, already made visible, in its tone: the colour's Select Graphic Rendition
// sequence, the text, then the sequence that resets it. What is visible is text alone.
void appendToned(std::string& out, MarkTone tone, std::string_view safeText);

// text in its tone, as appendToned appends it.
std::string toned(MarkTone tone, std::string_view safeText);

}  // namespace tessamir::cli
