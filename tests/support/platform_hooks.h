// The Linux platform layer's test hooks, where the build has them. Tests that
// need a platform call to fail on demand are built only where this is on.
#pragma once

#if CRATELOAD_PLATFORM_HOOKS
#include "platform/linux/fault_injection.h"

// Disarms every injected fault when a test ends, whatever the test did.
class PlatformFaultsGuard {
 public:
  PlatformFaultsGuard() { platform_faults::Reset(); }
  ~PlatformFaultsGuard() { platform_faults::Reset(); }
};
#endif
