#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Expected.h"
#include "system/process/Child.h"
#include "system/process/ChildGroups.h"

namespace tessamir {

// Whether this platform can have a child killed when its parent dies (Linux's parent-death
// signal). macOS has no such signal: there a child outlives a product killed outright.
#ifdef __linux__
inline constexpr bool kParentDeathSignalAvailable = true;
#else
inline constexpr bool kParentDeathSignalAvailable = false;
#endif

// Starts executable with argv (NUL-terminated, argv[0] the executable) as the leader of a new
// process group that receives SIGKILL when the calling thread ends. posix_spawn cannot set
// the parent-death signal, so this one child is started by hand: a child that shares the
// product's memory until exec, so that its start costs the same at any size of the product.
// Outputs, signal defaults and mask as Child::spawn. The group is registered (ChildGroups.h)
// before this thread takes signals again, so an end signal arriving at any moment stops
// whatever the tool starts. Fails with the launch error, exec's errno included; elsewhere
// than Linux with ENOSYS.
struct StartedGroupLeader {
    pid_t pid = -1;
    ChildGroupRegistration registration;
};
Expected<StartedGroupLeader> spawnKilledWithParent(const std::string& executable, const std::vector<char*>& argv,
                                                   ChildOutputs outputs);

}  // namespace tessamir
