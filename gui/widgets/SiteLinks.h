#pragma once

#include <string>
#include <string_view>

// Addresses on the maker's web site, fixed when the program is built (TESSAMIR_SITE_HOST).

namespace tessamir {

inline constexpr std::string_view kSiteHost = TESSAMIR_SITE_HOST;

// "https://{site_host}{path}"
inline std::string siteAddress(std::string_view path) {
    std::string address = "https://";
    address += kSiteHost;
    address += path;
    return address;
}

}  // namespace tessamir
