#include "driver/working_directory.h"

namespace {

// GetTempFileName uses the first three characters: names look like voi3764.tmp.
constexpr char kWorkingDirectoryPrefix[] = "voinst";

}  // namespace

bool GetTemporaryDirectory(char (&temporary)[MAX_PATH]) {
  DWORD length = GetTempPathA(sizeof temporary, temporary);
  return length != 0 && length < sizeof temporary;
}

bool MakeWorkingDirectory(const char* temporary, char (&directory)[MAX_PATH]) {
  if (GetTempFileNameA(temporary, kWorkingDirectoryPrefix, 0, directory) == 0) return false;
  DeleteFileA(directory);
  // Another program may have taken the name in the moment between: then the
  // directory is not ours to unpack into, launch from or delete.
  return CreateDirectoryA(directory, nullptr) != FALSE;
}
