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

nlohmann::json toJson(const QLClaimant& claimant) {
    return {
        {"record", toJson(claimant.record)},
        {"matchedUTIs", claimant.matchedUTIs},
        {"allClaimedUTIs", claimant.allClaimedUTIs},
    };
}

nlohmann::json toJson(const ActiveHandlerProbeResult& probe) {
    return {
        {"bundleIDs", probe.bundleIDs},
        {"rawPaths", probe.rawPaths},
        {"invokedPreview", probe.invokedPreview},
    };
}

nlohmann::json toJson(const QLDiagnosisReport& report) {
    nlohmann::json claimants = nlohmann::json::array();
    for (const QLClaimant& claimant : report.claimants) claimants.push_back(toJson(claimant));
    return {
        {"fileURL", optionalText(report.fileURL)},
        {"records", toJson(report.records)},
        {"claimants", std::move(claimants)},
        {"typeTree", report.typeTree},
        {"verdict", report.verdict},
        {"activeHandler", report.activeHandler ? toJson(*report.activeHandler) : nlohmann::json(nullptr)},
        {"rawPluginkit", report.rawPluginkit},
        {"fetchError", optionalText(report.fetchError)},
    };
}

std::string dumpJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tessamir::cli
