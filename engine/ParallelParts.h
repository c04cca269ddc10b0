#pragma once

#include <functional>

namespace tessamir {

// Calls work(0) ... work(parts - 1), part 0 on the calling thread and the others on threads
// of their own, and returns when all are done. Each part runs exactly once: where no thread
// can be had, the calling thread runs the part itself. The first exception a part throws is
// rethrown here, after every part has ended.
void runParts(unsigned parts, const std::function<void(unsigned part)>& work);

// How many parts to cut work of this size into: one per perPart units, at most maxParts and
// at most the processors there are; at least 1.
unsigned partsFor(std::size_t size, std::size_t perPart, unsigned maxParts);

}  // namespace tessamir
