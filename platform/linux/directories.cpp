#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/fault_injection.h"
#include "platform/linux/kernel_objects.h"
#include "platform/linux/security_objects.h"
#include "platform/linux/simulation_state.h"

using platform_faults::Call;
using platform_faults::ShouldFail;
using platform_linux::NativePath;
using platform_linux::SetLastErrorFromErrno;

namespace {

// The statuses the native calls answer with.
constexpr NTSTATUS kStatusSuccess = 0;
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022u);
constexpr NTSTATUS kStatusObjectNameCollision = static_cast<NTSTATUS>(0xC0000035u);
constexpr NTSTATUS kStatusObjectPathNotFound = static_cast<NTSTATUS>(0xC000003Au);
constexpr NTSTATUS kStatusObjectPathSyntaxBad = static_cast<NTSTATUS>(0xC000003Bu);
// What IO_STATUS_BLOCK.Information says of a file that was made.
constexpr ULONG_PTR kFileCreated = 2;

void CallHook(void (*hook)(const std::string&), const char* path) {
  if (hook) hook(path);
}

// A native name as the narrow text the stand-in's paths are, and the DOS
// path within it: after "\??\", with a share's "\??\UNC" given back its
// second separator. False for any other form.
bool DosPathOf(const UNICODE_STRING* name, std::string* native, std::string* dos) {
  if (!name || !name->Buffer || name->Length % sizeof(WCHAR) != 0) return false;
  std::u16string text(name->Buffer, name->Length / sizeof(WCHAR));
  if (!platform_linux::NarrowPath(text.c_str(), native)) return false;
  const std::string drive = "\\??\\", share = "\\??\\UNC\\";
  if (native->compare(0, share.size(), share) == 0) {
    *dos = "\\" + native->substr(share.size() - 1);
  } else if (native->compare(0, drive.size(), drive) == 0) {
    *dos = native->substr(drive.size());
  } else {
    return false;
  }
  return !dos->empty();
}

NTSTATUS StatusFromErrno(int error) {
  switch (error) {
    case EEXIST: return kStatusObjectNameCollision;
    case ENOENT:
    case ENOTDIR: return kStatusObjectPathNotFound;
    default: return kStatusAccessDenied;
  }
}

// Copies text into a caller's buffer the way the Win32 string getters do:
// the length without the NUL when it fits, else the size needed with it.
DWORD CopyOut(const std::string& text, DWORD bufferLength, LPSTR buffer) {
  if (text.size() + 1 > bufferLength) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  if (ShouldFail(Call::GetCurrentDirectoryA)) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  std::string text = cwd;
  std::free(cwd);
  return CopyOut(text, bufferLength, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
  if (chdir(NativePath(pathName).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes) {
  // The security asked for is recorded; Linux permissions do not model it.
  const char* sddl = securityAttributes ? platform_linux::DescriptorText(securityAttributes->lpSecurityDescriptor) : nullptr;
  platform_simulation::Journal(std::string("CreateDirectoryA ") + (pathName ? pathName : "") + " " +
                               (sddl ? sddl : "default"));
  if (ShouldFail(Call::CreateDirectoryA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  CallHook(platform_simulation::TheState().directoryCreateHook, pathName);
  if (mkdir(NativePath(pathName).c_str(), 0777) != 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : 0);
    if (errno != ENOENT) SetLastErrorFromErrno(errno);
    return FALSE;
  }
  CallHook(platform_simulation::TheState().directoryCreatedHook, pathName);
  return TRUE;
}

NTSTATUS NTAPI NtCreateFile(PHANDLE fileHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES objectAttributes,
                            PIO_STATUS_BLOCK ioStatusBlock, PLARGE_INTEGER allocationSize, ULONG /*fileAttributes*/,
                            ULONG shareAccess, ULONG createDisposition, ULONG createOptions, PVOID eaBuffer,
                            ULONG eaLength) {
  if (ShouldFail(Call::NtCreateFile)) return kStatusAccessDenied;
  // Only what the code asks for: a directory made new, its handle
  // synchronous, which needs SYNCHRONIZE as on Windows.
  bool asked = fileHandle && ioStatusBlock && objectAttributes && objectAttributes->Length == sizeof(OBJECT_ATTRIBUTES) &&
               createDisposition == FILE_CREATE &&
               createOptions == (FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT) && (desiredAccess & SYNCHRONIZE) &&
               !allocationSize && !eaBuffer && eaLength == 0;
  if (!asked) return kStatusInvalidParameter;
  std::string native, path;
  if (!DosPathOf(objectAttributes->ObjectName, &native, &path)) return kStatusObjectPathSyntaxBad;
  // The security asked for is recorded; Linux permissions do not model it.
  const char* sddl = platform_linux::DescriptorText(objectAttributes->SecurityDescriptor);
  char share[32];
  std::snprintf(share, sizeof share, " share=0x%x ", static_cast<unsigned>(shareAccess));
  platform_simulation::Journal("NtCreateFile " + native + share + (sddl ? sddl : "default"));
  CallHook(platform_simulation::TheState().directoryCreateHook, path.c_str());
  std::string made = NativePath(path.c_str());
  if (mkdir(made.c_str(), 0777) != 0) return StatusFromErrno(errno);
  // Held at once: no one acts between the creation and the hold (the
  // simulation's other processes are its hooks).
  int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  HANDLE held = platform_linux::NewFileHandle(fd, path);
  if (!(shareAccess & FILE_SHARE_DELETE)) platform_linux::RefuseRenames(held);
  *fileHandle = held;
  ioStatusBlock->Status = kStatusSuccess;
  ioStatusBlock->Information = kFileCreated;
  CallHook(platform_simulation::TheState().directoryCreatedHook, path.c_str());
  return kStatusSuccess;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
  std::string path = NativePath(pathName);
  // A link to a directory goes as a directory would; what it leads to stays.
  struct stat info;
  bool link = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  if ((link ? unlink(path.c_str()) : rmdir(path.c_str())) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN CreateSymbolicLinkA(LPCSTR symlinkFileName, LPCSTR targetFileName, DWORD /*flags*/) {
  if (symlink(NativePath(targetFileName).c_str(), NativePath(symlinkFileName).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateHardLinkA(LPCSTR fileName, LPCSTR existingFileName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
  if (link(NativePath(existingFileName).c_str(), NativePath(fileName).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  if (ShouldFail(Call::GetTempPathA)) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  // As on Windows, the path ends in a backslash.
  std::string text = platform_simulation::TheState().tempDirectory;
  if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '\\';
  return CopyOut(text, bufferLength, buffer);
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName) {
  if (ShouldFail(Call::GetTempFileNameA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  std::string directory = pathName;
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '\\';
  std::string prefix = std::string(prefixString).substr(0, 3);
  static unsigned counter = static_cast<unsigned>(getpid());
  // Unique number 0: try numbers until a new, empty file can be made.
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    UINT number = unique ? unique : (counter++ & 0xFFFF);
    if (number == 0) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%s%04X.tmp", prefix.c_str(), number);
    std::string path = directory + name;
    if (path.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    if (unique) {
      std::memcpy(tempFileName, path.c_str(), path.size() + 1);
      return number;
    }
    int fd = open(NativePath(path.c_str()).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      std::memcpy(tempFileName, path.c_str(), path.size() + 1);
      return number;
    }
    if (errno != EEXIST) {
      SetLastErrorFromErrno(errno);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
