/*
 * Looks the query up again on every call without keeping the pointer, and writes *bytes only when
 * the query succeeds.
 */
#include "common/disk_space.h"

#include "common/function_lookup.h"

namespace {

typedef BOOL(WINAPI* GetDiskFreeSpaceExFunction)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

}  // namespace

bool FreeSpaceOfVolume(const char* directory, uint64_t* bytes) {
  GetDiskFreeSpaceExFunction query =
      LookUpFunction<GetDiskFreeSpaceExFunction>(GetModuleHandleA("KERNEL32.DLL"), "GetDiskFreeSpaceExA");
  if (!query) return false;
  ULARGE_INTEGER available;
  // Only the caller's available bytes are asked for; the null pointers skip the total counts.
  if (!query(directory, &available, nullptr, nullptr)) return false;
  *bytes = available.QuadPart;
  return true;
}
