#pragma once

#include "platform/UniqueFd.h"

namespace tessamir {

// A new pipe whose two ends are close-on-exec, so that no other child inherits them.
// Returns 0, or the errno when it cannot be made (both ends then stay empty).
//
// Where the system has pipe2 the flag is set atomically. Elsewhere (macOS) it is set right
// after pipe(), so a child spawned by another thread in between could inherit the ends;
// the product's children are started with every descriptor but their standard ones closed
// there, which closes that gap.
int makeCloseOnExecPipe(UniqueFd& readEnd, UniqueFd& writeEnd);

}  // namespace tessamir
