#pragma once

// What the probe saw serving, decided once for the report text and the window.

#include <string>

#include "engine/ActiveHandlerProbeResult.h"

namespace tessamir {

enum class ServingSeen {
    probeFailed,  // the preview tool could not be started
    extensions,   // at least one registration's process was seen
    none,         // the preview opened but no extension process was seen
    notKnown,     // a tool of the probe failed (probeError says which and how)
};

ServingSeen servingSeen(const ActiveHandlerProbeResult& activeHandler);

// The window's serving-preview line, and whether it is emphasised (bundle IDs seen).
struct ServingLine {
    std::string text;
    bool emphasised = false;
};
ServingLine servingLine(const ActiveHandlerProbeResult& activeHandler);

// "Serving preview: not known (REASON)." for a probe whose tool failed; the same sentence
// in the report text, the JSON and the window.
std::string probeFailureSentence(const std::string& probeError);

// "a.b, c.d": the bundle IDs seen, in order.
std::string servingList(const ActiveHandlerProbeResult& activeHandler);

}  // namespace tessamir
