#pragma once

// Small report values for the widget tests: records, claimants and a report holding them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/Inventory.h"

namespace tessamir::guitest {

inline ExtensionRecord record(std::string id, RegistrationState state = RegistrationState::enabled,
                         std::optional<std::string> version = "1.0",
                         std::optional<std::string> path = "/Applications/A.app/Contents/PlugIns/A.appex") {
    return ExtensionRecord{std::move(id), state, std::move(version), std::move(path)};
}

inline Claimant claimant(ExtensionRecord r, std::vector<std::string> matched = {"public.plain-text"},
                    std::vector<std::string> all = {"public.plain-text"}) {
    return Claimant{std::move(r), std::move(matched), std::move(all)};
}

inline DiagnosisReport reportWith(std::vector<Claimant> claimants) {
    DiagnosisReport report;
    report.fileURL = "/tmp/a.txt";
    report.verdict = "A verdict.";
    report.activeHandler = ActiveHandlerProbeResult{{}, {}, true};
    for (const auto& c : claimants) report.records.push_back(c.record);
    report.claimants = std::move(claimants);
    return report;
}

}  // namespace tessamir::guitest
