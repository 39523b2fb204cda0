// Test hooks of the Linux platform layer: make a chosen call fail, and count
// how often each call was made. The platform functions consult these hooks
// first; nothing outside tests arms them.
#pragma once

namespace platform_faults {

enum class Call {
  CreateFileA,
  CreateFileW,
  ReadFile,
  WriteFile,
  SetFilePointer,
  GetFileSize,
  GetFileType,
  DuplicateHandle,
  CloseHandle,
  GetCurrentDirectoryA,
  CreateDirectoryA,
  MoveFileExA,
  FindFirstFileA,
  RegisterClassExA,
  CreateWindowExA,
  LoadBitmapA,
  GetTempPathA,
  GetTempFileNameA,
  LoadResource,
  LockResource,
  ShellExecuteExA,
  GetFinalPathNameByHandleA,
  NtCreateFile,
  Count
};

// Lets the next `skip` calls of `call` through, then makes `times` calls fail.
void FailCall(Call call, unsigned skip = 0, unsigned times = 1);

// Disarms every fault and zeroes every counter.
void Reset();

// How often `call` was made since the last Reset, failed calls included.
unsigned CallCount(Call call);

// How many file handles are open now: tests check that nothing leaks.
unsigned OpenHandleCount();

// Counts the call; true when it is to fail. Used by the platform layer only.
bool ShouldFail(Call call);

}  // namespace platform_faults
