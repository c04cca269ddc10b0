#pragma once

// What the probe saw serving, decided once for the report text and the window.

#include <string>

#include "engine/ActiveHandlerProbeResult.h"

namespace tessamir {

enum class ServingSeen {
    probeFailed,  // the preview tool could not be started
    extensions,   // at least one registration's process was seen
    none,         // the preview opened but no extension process was seen
};

ServingSeen servingSeen(const ActiveHandlerProbeResult& activeHandler);

// The window's serving-preview line, and whether it is emphasised (bundle IDs seen).
struct ServingLine {
    std::string text;
    bool emphasised = false;
};
ServingLine servingLine(const ActiveHandlerProbeResult& activeHandler);

// "a.b, c.d": the bundle IDs seen, in order.
std::string servingList(const ActiveHandlerProbeResult& activeHandler);

}  // namespace tessamir
