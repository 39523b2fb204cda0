// The setup program, held from the moment its bytes are written until the
// run lets go of it after the launch, so that the program that starts is
// the one the run wrote: no other process can replace, rename, delete or
// change it in between.
#pragma once

#include "platform/win32.h"

class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Creates `path` new with `attributes`, for the caller to write through
  // the handle returned (it stays this object's): others may read the file
  // but not write, delete or rename it. None when it cannot be created (it
  // exists already, or the directory refuses).
  HANDLE Create(const char* path, DWORD attributes);

  // Holds what was written, then closes the writing handle: while the writer
  // is still open, a hold that lets no one delete or rename the file (the
  // path can name no other file yet; that it is the writer's is checked) and
  // the program's image section, which keeps every writer out on a platform
  // that can map the file as a program; once the writer has gone, a hold
  // that lets others only read. False, with nothing held, when `written` is
  // false (the bytes are not whole) or any hold cannot be had: the file is
  // then not to be started.
  bool HoldAndCloseWriter(bool written);

  // Whether the file is held, as it must be to be started.
  bool Held() const { return readOnly_ != INVALID_HANDLE_VALUE; }

  // Lets go of the file and of a writer still open.
  void Release();

 private:
  char path_[MAX_PATH] = "";
  HANDLE writer_ = INVALID_HANDLE_VALUE;
  HANDLE undeletable_ = INVALID_HANDLE_VALUE;  // shares reading and writing, never deletion
  HANDLE image_ = nullptr;                      // the image section, where there is one
  HANDLE readOnly_ = INVALID_HANDLE_VALUE;      // shares reading only
};
