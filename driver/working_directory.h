// The installer's working directory: a fresh directory, named by the
// platform's temporary-name service, under the user's temporary directory,
// or, when the installer runs elevated, under the system's (where a process
// of the user that is not elevated can create but not replace or change);
// and the run's own from its creation to its hand-over to removal.
#pragma once

#include "driver/held_file.h"
#include "platform/win32.h"

// Where the working directory is made (ending in a separator): the system's
// temporary directory, %SystemRoot%\Temp, when the process runs elevated,
// else the user's as the platform gives it. False when there is none that
// fits.
bool GetTemporaryDirectory(char (&temporary)[MAX_PATH]);

// While the run works it holds the directory open without letting others
// delete it, from the moment it is made, so that no other process can
// rename it or put a link or a directory of its own in its place, and it
// holds the setup program from its writing to its launch (see HeldFile). A directory that is a reparse point (link, junction, mount
// point) is never used or removed. Every path the run uses is built from
// the directory's final path, found once when it is made, so that a link on
// the way there that is re-pointed later leads nowhere else.
class WorkingDirectory {
 public:
  WorkingDirectory() = default;
  ~WorkingDirectory() { Release(); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  // Makes a fresh, empty directory in `temporary` (with the elevated
  // security when the process is elevated), held from its creation (made
  // and opened in one step), and finds its final path. False when no name
  // could be had from the platform, the directory could not be made and
  // held (the name was taken, say), it is not a plain directory of ours, or
  // its final path or that of `temporary` cannot be had or passes through a
  // link: nothing may then be unpacked into it, launched from it or
  // removed. Where the platform cannot make and open a directory in one
  // step (the old family, which cannot open one at all), it is made and
  // then used unless it is a link; where the platform cannot tell a final
  // path (before Vista), the paths are used as they were given and made.
  bool Make(const char* temporary);

  // The directory's final path.
  const char* Path() const { return path_; }

  // The setup program's file, created, written and held by the run.
  HeldFile& SetupProgram() { return setup_; }

  // Lets go of everything held and removes the directory at once, or has it
  // removed at the next restart, unless it has become a reparse point.
  void RemoveNow();
  void RemoveAtRestart();

 private:
  void Release();
  bool IsLink() const;
  bool MakeIn(const char* temporary);

  char path_[MAX_PATH] = "";
  HANDLE directory_ = INVALID_HANDLE_VALUE;
  HeldFile setup_;
};
