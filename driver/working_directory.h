// The installer's working directory: a fresh directory under the user's
// temporary directory, named by the platform's temporary-name service, and
// the run's own from its creation to its hand-over to removal.
#pragma once

#include "platform/win32.h"

// The user's temporary directory, as the platform gives it (ending in a
// separator). False when the platform gives none that fits.
bool GetTemporaryDirectory(char (&temporary)[MAX_PATH]);

// While the run works it holds the directory open without letting others
// delete it, so that no other process can rename it or put a link in its
// place, and it holds the setup program the same way from its unpacking to
// its launch, so that it cannot be replaced in between. A directory that is
// a reparse point (link, junction, mount point) is never used or removed.
class WorkingDirectory {
 public:
  WorkingDirectory() = default;
  ~WorkingDirectory() { Release(); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  // Makes a fresh, empty directory in `temporary` (with the elevated
  // security when the process is elevated) and holds it. False when no name
  // could be had from the platform, the directory could not be made, or it
  // is not a plain directory of ours: nothing may then be unpacked into it,
  // launched from it or removed. Where the platform cannot open a directory
  // (the old family), the directory is used without being held.
  bool Make(const char* temporary);

  const char* Path() const { return path_; }

  // Holds a file of the directory open for reading, letting others read it
  // but not write, delete or rename it, until the directory is handed over.
  void HoldFile(const char* path);

  // Lets go of everything held and removes the directory at once, or has it
  // removed at the next restart, unless it has become a reparse point.
  void RemoveNow();
  void RemoveAtRestart();

 private:
  void Release();
  bool IsLink() const;

  char path_[MAX_PATH] = "";
  HANDLE directory_ = INVALID_HANDLE_VALUE;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};
