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
    if (host.generators) {
        if (auto listed = host.generators->listGenerators())
            report.generators = matchGenerators(parseGeneratorListing(*listed), report.typeTree);
        else
            report.generatorsError = listed.error().description;
    }
    if (host.probe) {
        ActiveHandlerProbeResult probed = host.probe->probe(*file, report.records, cancellation);
        report.verdict = composeVerdict(report.claimants, probed.bundleIDs);
        report.activeHandler = std::move(probed);
    } else {
        report.verdict = composeVerdict(report.claimants, {});
    }
    report.fileURL = *file;
    return report;
}

}  // namespace tessamir
