#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessamir {

// The identifiers macOS makes up for types nobody declares: "dyn.a" followed by a text of
// "key=value" pairs ("?0=6:1=md") in a 5-bit encoding over "abcdefghkmnpqrstuvwxyz0123456789",
// the text's bytes read as one bit string, most significant bit first, zero-padded at the end.

// The encoding of text's bytes (without the "dyn.a" prefix).
std::string encodeDynamicText(std::string_view text);

// The text an identifier encodes; nothing when it does not start with "dyn.a" or holds a
// character outside the alphabet.
std::optional<std::string> decodeDynamicText(std::string_view identifier);

// The dynamic type of a file whose extension (as written in its name) no type declares.
std::string dynamicTypeForFilenameExtension(std::string_view extension);

// The types a dynamic identifier conforms to, as the codes of its "0=" key name them, in their
// order and each once; unknown codes are passed over. Empty for any other identifier.
std::vector<std::string> dynamicTypeParents(std::string_view identifier);

}  // namespace tessamir
