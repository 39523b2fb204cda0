// The security a working directory gets when the installer runs elevated
// (the platform's installer detection elevates it): a protected list in
// which Administrators and SYSTEM have full control and the user may read
// and run, inherited by every file made in it. A process of the same user
// that is not elevated can then neither write nor replace what the elevated
// installer unpacked and is about to start.
#pragma once

#include "platform/win32.h"

// Whether the process token says the process runs elevated; false where the
// platform lacks the calls (the old family, which has no elevation).
bool IsProcessElevated();

class ElevatedDirectorySecurity {
 public:
  // Builds the security from the process token when the process is
  // elevated; otherwise, or where the platform lacks the calls (looked up at
  // run time: the old family has none), there is none.
  ElevatedDirectorySecurity();
  ~ElevatedDirectorySecurity();
  ElevatedDirectorySecurity(const ElevatedDirectorySecurity&) = delete;
  ElevatedDirectorySecurity& operator=(const ElevatedDirectorySecurity&) = delete;

  // What CreateDirectoryA is to be given: none means the default security.
  SECURITY_ATTRIBUTES* Attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  SECURITY_ATTRIBUTES attributes_;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};
