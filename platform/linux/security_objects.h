// What stands behind a security descriptor and a token in the Linux
// platform layer: small tagged heap objects, like the file handles.
#pragma once

#include "platform/linux/win32_api.h"

namespace platform_linux {

struct SecurityDescriptorObject {
  unsigned tag;  // kSecurityDescriptorTag
  char* sddl;    // the text it was made from
};

constexpr unsigned kSecurityDescriptorTag = 0x4c444453;  // "SDDL"

// The SDDL text of a descriptor made by
// ConvertStringSecurityDescriptorToSecurityDescriptorA, or none.
const char* DescriptorText(const void* descriptor);

// Process tokens from OpenProcessToken; CloseHandle frees them.
bool IsTokenHandle(HANDLE handle);
void CloseToken(HANDLE handle);

}  // namespace platform_linux
