#include "cli/JsonForm.h"

namespace tessamir::cli {
namespace {

nlohmann::json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json toJson(const QLExtensionRecord& record) {
    return {
        {"bundleID", record.bundleID},
        {"state", std::string(rawString(record.state))},
        {"version", optionalText(record.version)},
        {"path", optionalText(record.path)},
    };
}

nlohmann::json toJson(const std::vector<QLExtensionRecord>& records) {
    nlohmann::json array = nlohmann::json::array();
    for (const QLExtensionRecord& record : records) array.push_back(toJson(record));
    return array;
}

std::string dumpJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tessamir::cli
