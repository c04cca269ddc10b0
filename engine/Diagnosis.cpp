#include "engine/Diagnosis.h"

#include "engine/AppNames.h"
#include "engine/ClaimExplanation.h"
#include "engine/Claimants.h"
#include "engine/ContentTypes.h"
#include "engine/Generators.h"
#include "engine/Inventory.h"
#include "engine/text/Verdict.h"

namespace tessamir {

QLDiagnosisReport diagnoseNow(const std::optional<std::string>& file, const DiagnosisHost& host,
                              const Cancellation& cancellation) {
    QLDiagnosisReport report;
    if (auto listing = host.listing->listPreviewExtensions()) {
        report.rawPluginkit = std::move(listing.value());
    } else {
        report.fetchError = listing.error().description;
    }

    if (!file) {
        report.records = parsePluginkitOutput(report.rawPluginkit);
        if (host.bundles) nameApps(report.records, *host.bundles);
        report.verdict = composeVerdict({}, {});
        return report;
    }
    // The listing has run before the preview opens; its records, the bundles' declarations,
    // the type tree, the claimants and what the verdict says of them are worked out while
    // the preview settles. The probe reads the records only once that work is done.
    VerdictDraft draft;
    const auto ownWork = [&] {
        report.records = parsePluginkitOutput(report.rawPluginkit);
        nameApps(report.records, *host.bundles);
        const SupportedTypesTable table = buildSupportedTypesTable(report.records, *host.bundles);
        report.typeTree = resolveTypeTree(*file, *host.types);
        report.typeLevels = typeTreeLevels(report.typeTree, *host.types);
        if (!report.typeTree.empty()) report.otherDeclarations = host.types->otherDeclarations(*file);
        report.claimants = findClaimants(report.records, report.typeTree, table);
        draft = draftVerdict(report.claimants);
        if (host.generators) {
            if (auto listed = host.generators->listGenerators())
                report.generators = matchGenerators(parseGeneratorListing(*listed), report.typeTree, report.typeLevels);
            else
                report.generatorsError = listed.error().description;
        }
    };
    if (host.probe) {
        ActiveHandlerProbeResult probed = host.probe->probeWhileSettling(*file, report.records, cancellation, ownWork);
        report.verdict = finishVerdict(draft, report.claimants, probed.bundleIDs);
        report.activeHandler = std::move(probed);
    } else {
        ownWork();
        report.verdict = finishVerdict(draft, report.claimants, {});
    }
    report.fileURL = *file;
    return report;
}

}  // namespace tessamir
