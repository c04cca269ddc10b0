#pragma once

// Small report values for the widget tests: records, claimants and a report holding them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/Inventory.h"

namespace tessamir::guitest {

inline QLExtensionRecord record(std::string id, QLRegistrationState state = QLRegistrationState::enabled,
                         std::optional<std::string> version = "1.0",
                         std::optional<std::string> path = "/Applications/A.app/Contents/PlugIns/A.appex") {
    return QLExtensionRecord{std::move(id), state, std::move(version), std::move(path)};
}

inline QLClaimant claimant(QLExtensionRecord r, std::vector<std::string> matched = {"public.plain-text"},
                    std::vector<std::string> all = {"public.plain-text"}) {
    return QLClaimant{std::move(r), std::move(matched), std::move(all)};
}

inline QLDiagnosisReport reportWith(std::vector<QLClaimant> claimants) {
    QLDiagnosisReport report;
    report.fileURL = "/tmp/a.txt";
    report.verdict = "A verdict.";
    report.activeHandler = ActiveHandlerProbeResult{{}, {}, true};
    for (const auto& c : claimants) report.records.push_back(c.record);
    report.claimants = std::move(claimants);
    return report;
}

}  // namespace tessamir::guitest
