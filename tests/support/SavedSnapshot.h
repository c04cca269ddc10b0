#pragma once

// Puts a snapshot in the store as an earlier repair (or another program) would have.

#include "system/repair/RepairSnapshot.h"

namespace tessamir {

// Nothing is stored, and the previous one stays, when the snapshot cannot be encoded or the
// store refuses the write; tests that need the reason call storeLastSnapshot.
inline void saveLastSnapshot(UserDefaults& defaults, const QLRepairSnapshot& snapshot) {
    (void)storeLastSnapshot(defaults, snapshot);
}

}  // namespace tessamir
