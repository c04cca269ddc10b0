#include "engine/text/ServingLine.h"

namespace tessamir {

ServingSeen servingSeen(const ActiveHandlerProbeResult& activeHandler) {
    if (!activeHandler.invokedPreview) return ServingSeen::probeFailed;
    if (activeHandler.probeError) return ServingSeen::notKnown;
    if (!activeHandler.bundleIDs.empty()) return ServingSeen::extensions;
    return ServingSeen::none;
}

std::string probeFailureSentence(const std::string& probeError) {
    return "Serving preview: not known (" + probeError + ").";
}

std::string servingList(const ActiveHandlerProbeResult& activeHandler) {
    std::string out;
    for (const std::string& id : activeHandler.bundleIDs) {
        if (!out.empty()) out += ", ";
        out += id;
    }
    return out;
}

ServingLine servingLine(const ActiveHandlerProbeResult& activeHandler) {
    switch (servingSeen(activeHandler)) {
        case ServingSeen::probeFailed:
            return {"Serving preview: probe invocation failed. Open the Spacebar preview yourself, then Refresh.",
                    false};
        case ServingSeen::extensions: return {"Serving preview: " + servingList(activeHandler), true};
        case ServingSeen::notKnown: return {probeFailureSentence(*activeHandler.probeError), false};
        case ServingSeen::none: break;
    }
    return {"Serving preview: no extension process seen (system fallback or probe missed).", false};
}

}  // namespace tessamir
