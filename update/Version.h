#pragma once

#include <compare>
#include <string_view>

// The order of release versions as publishers of update feeds write them: "1.2b4", "2.4-fba3a7f",
// "1.18.3-2" and plain dotted numbers alike.

namespace tessamir {

// Each version is split into runs of digits, runs of letters and runs of anything else
// (separators). Runs are compared pairwise: digits as whole numbers of any length, letters
// as text, two separator runs as equal. A letter run ranks below a number, a separator or
// the other version's end ("1.2b4" < "1.2" < "1.2.1"); a number ranks above a separator.
// Where one version ends, the rest of the other counts as zeros ("1.2" == "1.2.0").
std::strong_ordering compareVersions(std::string_view a, std::string_view b);

}  // namespace tessamir
