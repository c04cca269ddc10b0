#include "engine/text/ProductMessages.h"

namespace tessamir {

std::string updateFailedPrefix(std::string_view bundleID) {
    std::string prefix = "Couldn't update ";
    prefix += bundleID;
    prefix += ": ";
    return prefix;
}

}  // namespace tessamir
