#pragma once

#include <string_view>

namespace tessamir::sim {

// Orders CFBundleShortVersionString values component by component at ".": each component
// by its leading digits as a number, then by the rest as text; a missing component is 0.
// So "3.10" > "3.9" and "2" == "2.0". Negative when a < b, 0 when equal, positive when a > b.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace tessamir::sim
