// The free space of a volume: statvfs, unless the simulation says otherwise.
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/linux/kernel_objects.h"
#include "platform/linux/simulation_state.h"

using platform_simulation::TheState;

namespace platform_simulation {

// The flag lets an override of 0 bytes take effect too.
void SetFreeDiskSpace(uint64_t bytes) {
  TheState().freeDiskSpaceSet = true;
  TheState().freeDiskSpace = bytes;
}

void SetDiskFreeSpaceQueryAvailable(bool available) { TheState().diskFreeSpaceQueryAvailable = available; }

}  // namespace platform_simulation

// A null name queries the current directory. statvfs runs even when free space is simulated, so a
// bad path still fails and the total size stays real.
BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes) {
  struct statvfs volume;
  if (statvfs(platform_linux::NativePath(directoryName ? directoryName : ".").c_str(), &volume) != 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // f_bavail leaves out blocks reserved for the superuser; f_bfree counts them. Both are in units
  // of f_frsize: 1000 blocks of 4096 give 4096000 bytes.
  uint64_t available = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
  uint64_t free = static_cast<uint64_t>(volume.f_bfree) * volume.f_frsize;
  // The simulated figure replaces both free counts, not the total.
  if (TheState().freeDiskSpaceSet) available = free = TheState().freeDiskSpace;
  if (freeBytesAvailableToCaller) freeBytesAvailableToCaller->QuadPart = available;
  if (totalNumberOfBytes) totalNumberOfBytes->QuadPart = static_cast<uint64_t>(volume.f_blocks) * volume.f_frsize;
  if (totalNumberOfFreeBytes) totalNumberOfFreeBytes->QuadPart = free;
  return TRUE;
}
