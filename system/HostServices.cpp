#include "system/HostServices.h"

#include "system/host/DiagnosisHostReal.h"
#include "system/host/GeneratorListingReal.h"
#include "system/repair/StoreNotices.h"
#include "platform/UserDefaultsFile.h"

namespace tessamir {

DiagnosisHost Services::diagnosisHost() const { return DiagnosisHost{pluginkit, probe, bundles, types}; }

Services hostServices(const SystemRoot& root, const ProbeTimings& timings) {
    return Services{root,
                    std::make_shared<RealPlugInKitExecutor>(root),
                    std::make_shared<RealActiveHandlerProbe>(root, timings),
                    std::make_shared<RealRepairTools>(root),
                    std::make_shared<UserDefaultsFile>(root.defaultsFile(), UserDefaultsOptions{.onNotice = routeStoreNotice}),
                    std::make_shared<HostWorkspace>(),
                    realBundleFiles(root),
                    realFileTypes(root),
                    std::make_shared<RealGeneratorListing>(root),
                    secondsSince2001Now};
}

}  // namespace tessamir
