#include "common/disk_space.h"

#include "platform/win32.h"

namespace {

typedef BOOL(WINAPI* GetDiskFreeSpaceExFunction)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

}  // namespace

bool FreeSpaceOfVolume(const char* directory, uint64_t* bytes) {
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  FARPROC found = kernel ? GetProcAddress(kernel, "GetDiskFreeSpaceExA") : nullptr;
  if (!found) return false;
  // Through void (*)(void), the type that matches every function type.
  GetDiskFreeSpaceExFunction query = reinterpret_cast<GetDiskFreeSpaceExFunction>(reinterpret_cast<void (*)()>(found));
  ULARGE_INTEGER available;
  if (!query(directory, &available, nullptr, nullptr)) return false;
  *bytes = available.QuadPart;
  return true;
}
