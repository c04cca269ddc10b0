#include "cli/JsonForm.h"

#include "engine/text/ServingLine.h"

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
        {"appName", optionalText(record.appName)},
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

nlohmann::json toJson(const QLClaimant& claimant, const std::vector<std::string>& typeTree,
                      const std::vector<std::size_t>& typeLevels) {
    nlohmann::json out = toJson(claimant);
    const std::optional<ClaimMatch> match = claimMatch(claimant, typeTree, typeLevels);
    out["matchedType"] = match ? nlohmann::json(match->matchedType) : nlohmann::json(nullptr);
    out["matchDepth"] = match ? nlohmann::json(match->matchDepth) : nlohmann::json(nullptr);
    out["broad"] = match && match->broad;
    return out;
}

nlohmann::json toJson(const QLGenerator& generator) {
    return {
        {"type", generator.type},
        {"path", generator.path},
        {"version", optionalText(generator.version)},
        {"loaded", generator.loaded},
    };
}

nlohmann::json toJson(const std::vector<QLGenerator>& generators) {
    nlohmann::json array = nlohmann::json::array();
    for (const QLGenerator& generator : generators) array.push_back(toJson(generator));
    return array;
}

nlohmann::json toJson(const QLGeneratorMatch& match) {
    return {
        {"type", match.generator.type},
        {"path", match.generator.path},
        {"version", optionalText(match.generator.version)},
        {"matchDepth", match.matchDepth},
    };
}

namespace {

nlohmann::json generatorMatchesJson(const std::vector<QLGeneratorMatch>& matches) {
    nlohmann::json array = nlohmann::json::array();
    for (const QLGeneratorMatch& match : matches) array.push_back(toJson(match));
    return array;
}

}  // namespace

nlohmann::json toJson(const ReportExplanation& explanation, const QLDiagnosisReport& report) {
    nlohmann::json claimants = nlohmann::json::array();
    for (const ClaimantExplanation& c : explanation.claimants) {
        const QLExtensionRecord& record = c.claimant.record;
        claimants.push_back({
            {"bundleID", record.bundleID},
            {"state", std::string(rawString(record.state))},
            {"path", optionalText(record.path)},
            {"appName", optionalText(record.appName)},
            {"matchedType", c.match.matchedType},
            {"matchDepth", c.match.matchDepth},
            {"broad", c.match.broad},
            {"paragraph", c.paragraph},
        });
    }
    nlohmann::json others = nlohmann::json::array();
    for (const OtherDeclaration& other : explanation.otherDeclarations)
        others.push_back({{"type", other.type}, {"app", other.app.empty() ? nlohmann::json(nullptr) : nlohmann::json(other.app)}});
    return {
        {"file", optionalText(report.fileURL)},
        {"typeTree", report.typeTree},
        {"claimants", std::move(claimants)},
        {"noClaimants", optionalText(explanation.noClaimants)},
        {"otherDeclarations", std::move(others)},
        {"generators", generatorMatchesJson(explanation.generators)},
        {"generatorsParagraph", optionalText(explanation.generatorsParagraph)},
        {"serving", {{"probed", explanation.probed},
                     {"bundleIDs", explanation.servingIDs},
                     {"paragraph", explanation.servingParagraph}}},
        {"note", optionalText(explanation.note)},
    };
}

nlohmann::json toJson(const ActiveHandlerProbeResult& probe) {
    return {
        {"bundleIDs", probe.bundleIDs},
        {"rawPaths", probe.rawPaths},
        {"invokedPreview", probe.invokedPreview},
        {"probeError", probe.probeError ? nlohmann::json(probeFailureSentence(*probe.probeError)) : nlohmann::json(nullptr)},
    };
}

nlohmann::json toJson(const QLDiagnosisReport& report) {
    nlohmann::json claimants = nlohmann::json::array();
    for (const QLClaimant& claimant : report.claimants)
        claimants.push_back(toJson(claimant, report.typeTree, report.typeLevels));
    return {
        {"fileURL", optionalText(report.fileURL)},
        {"records", toJson(report.records)},
        {"claimants", std::move(claimants)},
        {"typeTree", report.typeTree},
        {"verdict", report.verdict},
        {"activeHandler", report.activeHandler ? toJson(*report.activeHandler) : nlohmann::json(nullptr)},
        {"rawPluginkit", report.rawPluginkit},
        {"fetchError", optionalText(report.fetchError)},
        {"generators", generatorMatchesJson(report.generators)},
    };
}

std::string dumpJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tessamir::cli
