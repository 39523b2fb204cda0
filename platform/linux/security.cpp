// The process token and security descriptors, simulated: the token says
// whether the process is elevated and who its user is; a security
// descriptor made from SDDL keeps its text, so that CreateDirectoryA can
// record what it was given.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/kernel_objects.h"
#include "platform/linux/security_objects.h"
#include "platform/linux/simulation_state.h"

using platform_simulation::TheState;

namespace {

// The object carries only a tag; every token stands for the same simulated process.
struct TokenObject {
  unsigned tag;
};
constexpr unsigned kTokenTag = 0x4e4b4f54;  // "TOKN"

// The one user of the simulated machine; a PSID points here.
char simulatedUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

// Uses malloc so that LocalFree, which calls free, can release the result. Returns null when
// allocation fails.
char* LocalCopy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

namespace platform_linux {

const char* DescriptorText(const void* descriptor) {
  const SecurityDescriptorObject* object = static_cast<const SecurityDescriptorObject*>(descriptor);
  // Null and untagged pointers give null, so callers may pass any descriptor pointer.
  return object && object->tag == kSecurityDescriptorTag ? object->sddl : nullptr;
}

bool IsTokenHandle(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE && static_cast<TokenObject*>(handle)->tag == kTokenTag;
}

void CloseToken(HANDLE handle) {
  static_cast<TokenObject*>(handle)->tag = 0;
  delete static_cast<TokenObject*>(handle);
}

}  // namespace platform_linux

BOOL OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
  // Only the current-process pseudo handle is accepted.
  if (process != GetCurrentProcess() || !token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = new TokenObject{kTokenTag};
  return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                         DWORD informationLength, PDWORD returnLength) {
  if (!platform_linux::IsTokenHandle(token)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only TokenElevation and TokenUser are answered; any other class fails with
  // ERROR_INVALID_PARAMETER.
  DWORD needed = informationClass == TokenElevation ? sizeof(TOKEN_ELEVATION)
                 : informationClass == TokenUser    ? sizeof(TOKEN_USER)
                                                    : 0;
  if (needed == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The needed size is reported before the buffer check, so a first call without a buffer learns
  // the size to allocate.
  if (returnLength) *returnLength = needed;
  if (!information || informationLength < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (informationClass == TokenElevation) {
    static_cast<TOKEN_ELEVATION*>(information)->TokenIsElevated = TheState().elevated ? 1 : 0;
  } else {
    TOKEN_USER* user = static_cast<TOKEN_USER*>(information);
    // The SID points at the static string, so nothing needs freeing, and ConvertSidToStringSidA
    // recognises it by pointer.
    user->User.Sid = simulatedUser;
    user->User.Attributes = 0;
  }
  return TRUE;
}

BOOL ConvertSidToStringSidA(PSID sid, LPSTR* stringSid) {
  // Compares pointers, not text, so only a SID taken from GetTokenInformation is accepted.
  if (sid != simulatedUser || !stringSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *stringSid = LocalCopy(simulatedUser);
  // Fails when the copy could not be allocated; otherwise the caller frees the string with
  // LocalFree.
  return *stringSid != nullptr;
}

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR stringDescriptor, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, PULONG size) {
  if (!stringDescriptor || revision != SDDL_REVISION_1 || !descriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform_linux::SecurityDescriptorObject* object = static_cast<platform_linux::SecurityDescriptorObject*>(
      std::malloc(sizeof(platform_linux::SecurityDescriptorObject)));
  // An allocation failure returns FALSE without setting an error.
  if (!object) return FALSE;
  object->tag = platform_linux::kSecurityDescriptorTag;
  // The text is kept as given, not parsed, so any string is accepted.
  object->sddl = LocalCopy(stringDescriptor);
  *descriptor = object;
  if (size) *size = static_cast<ULONG>(sizeof *object);
  return TRUE;
}

HLOCAL LocalFree(HLOCAL memory) {
  platform_linux::SecurityDescriptorObject* object = static_cast<platform_linux::SecurityDescriptorObject*>(memory);
  // Only a tagged descriptor has its text freed; any other block, such as a string from
  // ConvertSidToStringSidA, is freed by itself. The tag is zeroed before the free.
  if (platform_linux::DescriptorText(object)) {
    object->tag = 0;
    std::free(object->sddl);
  }
  std::free(memory);
  // Returns null, LocalFree's success value.
  return nullptr;
}
