#include "engine/Diagnosis.h"

#include "engine/Claimants.h"
#include "engine/ContentTypes.h"
#include "engine/Inventory.h"
#include "engine/Verdict.h"

namespace tessamir {

QLDiagnosisReport diagnoseNow(const std::optional<std::string>& file, const DiagnosisHost& host,
                              const Cancellation& cancellation) {
    QLDiagnosisReport report;
    if (auto listing = host.listing->listPreviewExtensions()) {
        report.rawPluginkit = std::move(listing.value());
        report.records = parsePluginkitOutput(report.rawPluginkit);
    } else {
        report.fetchError = listing.error().description;
    }

    if (!file) {
        report.verdict = composeVerdict({}, {});
        return report;
    }
    const SupportedTypesTable table = buildSupportedTypesTable(report.records, *host.bundles);
    report.typeTree = resolveTypeTree(*file, *host.types);
    report.claimants = findClaimants(report.records, report.typeTree, table);
    ActiveHandlerProbeResult probed = host.probe->probe(*file, report.records, cancellation);
    report.verdict = composeVerdict(report.claimants, probed.bundleIDs);
    report.activeHandler = std::move(probed);
    report.fileURL = *file;
    return report;
}

std::future<QLDiagnosisReport> diagnose(std::optional<std::string> file, DiagnosisHost host,
                                        std::shared_ptr<const Cancellation> cancellation) {
    if (!cancellation) cancellation = std::make_shared<Cancellation>();
    auto work = [file = std::move(file), host = std::move(host), cancellation = std::move(cancellation)] {
        try {
            return diagnoseNow(file, host, *cancellation);
        } catch (const std::exception& e) {
            // Out of memory or the like: still a report, carrying what went wrong.
            QLDiagnosisReport report;
            report.fileURL = file;
            report.fetchError = std::string("the diagnosis could not complete: ") + e.what();
            report.verdict = composeVerdict({}, {});
            return report;
        }
    };
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        // No thread to be had: diagnose here rather than not at all.
        std::promise<QLDiagnosisReport> done;
        done.set_value(work());
        return done.get_future();
    }
}

}  // namespace tessamir
