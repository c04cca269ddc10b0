#pragma once

#include <string>
#include <string_view>

namespace tessamir {

// text with every invisible character (platform/InvisibleCharacters.h) written as a visible
// escape, the same for the terminal and the window, so that a name cannot move the cursor,
// retitle a terminal, reorder or split a line, or hide a character. Line feed, tab and
// carriage return become \n, \t and \r; other C0 controls, DEL and bytes that are not UTF-8
// become \xHH; C1 controls become \u00HH and the others \uHHHH. With keepLayout, line feeds
// and tabs stay as they are: for text whose lines and columns are its own.
std::string escapedText(std::string_view text, bool keepLayout);

// escapedText(text, keepLayout) appended to out, for text written as it is made.
void appendEscapedText(std::string& out, std::string_view text, bool keepLayout);

// Whether escapedText(text, keepLayout) is text itself.
bool isVisibleAsIs(std::string_view text, bool keepLayout);

// text as the window shows a name, a path or a message: escapedText keeping its layout.
std::string visibleText(std::string_view text);

}  // namespace tessamir
