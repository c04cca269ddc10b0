#include "engine/Diagnosis.h"

#include <exception>
#include <future>

#include "engine/Claimants.h"
#include "engine/ContentTypes.h"
#include "engine/Inventory.h"
#include "engine/Verdict.h"

namespace tessamir {

namespace {

void fetchListing(QLDiagnosisReport& report, ExtensionListing& listing) {
    if (auto listed = listing.listPreviewExtensions()) {
        report.rawPluginkit = std::move(listed.value());
        report.records = parsePluginkitOutput(report.rawPluginkit);
    } else {
        report.fetchError = listed.error().description;
    }
}

}  // namespace

QLDiagnosisReport diagnoseNow(const std::optional<std::string>& file, const DiagnosisHost& host,
                              const Cancellation& cancellation) {
    QLDiagnosisReport report;
    if (!file) {
        fetchListing(report, *host.listing);
        report.verdict = composeVerdict({}, {});
        return report;
    }

    // The probe pauses while the preview settles; the listing, the bundles' declarations and
    // the type tree are worked out meanwhile, and the probe gets the records once it needs them.
    std::promise<std::vector<QLExtensionRecord>> recordsKnown;
    const std::shared_future<std::vector<QLExtensionRecord>> records = recordsKnown.get_future().share();
    auto worked = std::async(std::launch::async, [&] {
        bool handedOver = false;
        try {
            fetchListing(report, *host.listing);
            recordsKnown.set_value(report.records);
            handedOver = true;
            const SupportedTypesTable table = buildSupportedTypesTable(report.records, *host.bundles);
            report.typeTree = resolveTypeTree(*file, *host.types);
            report.claimants = findClaimants(report.records, report.typeTree, table);
        } catch (...) {
            if (!handedOver) recordsKnown.set_exception(std::current_exception());
            throw;
        }
    });
    ActiveHandlerProbeResult probed = host.probe->probeWithPendingRecords(*file, records, cancellation);
    worked.get();
    report.verdict = composeVerdict(report.claimants, probed.bundleIDs);
    report.activeHandler = std::move(probed);
    report.fileURL = *file;
    return report;
}

}  // namespace tessamir
