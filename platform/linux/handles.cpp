/*
 * Gives Windows-style HANDLEs to Linux descriptors and simulated processes. Each handle points to
 * a heap object whose first field is a tag, and the Is…Handle checks and DescriptorOf read that
 * tag to tell the kinds apart. CloseHandle tries the current-process pseudo handle first, then
 * mappings, tokens and process objects, and only then treats the handle as a file. It zeroes the
 * tag before delete, so a later lookup fails the tag check. renameHolds lists the file objects
 * marked by RefuseRenames until CloseHandle removes them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/linux/fault_injection.h"
#include "platform/linux/kernel_objects.h"
#include "platform/linux/security_objects.h"
#include "platform/linux/simulation_state.h"

using platform_faults::Call;
using platform_faults::ShouldFail;

namespace {
// Windows' pseudo handle for the current process has this value too.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// The live handles that hold a directory against renames.
std::vector<platform_linux::FileObject*> renameHolds;
}  // namespace

namespace platform_linux {

// NewFileHandle raises this count and CloseHandle lowers it for file handles. GetStdHandle undoes
// its own raise for the three standard streams.
unsigned liveHandles = 0;

HANDLE NewFileHandle(int fd, const std::string& journalPath) {
  ++liveHandles;
  // pipeKind starts at -1 so that IsPipe knows fstat has not yet been asked; the other flags take
  // their defaults.
  return new FileObject{kFileTag, fd, -1, journalPath};
}

// Asked once, at the first read: most handles are written and never read.
bool IsPipe(HANDLE handle) {
  if (DescriptorOf(handle) < 0) return false;
  FileObject* object = static_cast<FileObject*>(handle);
  // The answer is cached, so fstat runs once per object. A failed fstat caches 0, and the handle
  // is then never treated as a pipe.
  if (object->pipeKind < 0) {
    struct stat info;
    object->pipeKind = fstat(object->fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) ? 1 : 0;
  }
  return object->pipeKind == 1;
}

void RefuseRenames(HANDLE handle) {
  if (DescriptorOf(handle) < 0) return;
  FileObject* object = static_cast<FileObject*>(handle);
  // The flag guards the push, so marking a handle twice leaves one entry, which CloseHandle's
  // single erase removes.
  if (!object->refusesRename) renameHolds.push_back(object);
  object->refusesRename = true;
}

bool IsHeldAgainstRename(const std::string& native) {
  struct stat named;
  // lstat does not follow a symbolic link, so a link to a held directory is not a directory here
  // and answers false.
  if (lstat(native.c_str(), &named) != 0 || !S_ISDIR(named.st_mode)) return false;
  for (const FileObject* object : renameHolds) {
    struct stat held;
    // Matching is by device and inode rather than by path, so a held directory reached through
    // another name still counts.
    if (fstat(object->fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) return true;
  }
  return false;
}

int DescriptorOf(HANDLE handle) {
  // nullptr and INVALID_HANDLE_VALUE are refused before any dereference. Any other pointer is read
  // as a FileObject, so it must point to one of this layer's tagged objects.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  FileObject* object = static_cast<FileObject*>(handle);
  // A closed object has its tag zeroed, and mapping, token and process objects carry other tags,
  // so all of these are refused here.
  if (object->tag != kFileTag) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return object->fd;
}

namespace {
struct ProcessObject {
  unsigned tag;
};
constexpr unsigned kProcessTag = 0x434f5250;  // "PROC"
}  // namespace

HANDLE NewProcessHandle() { return new ProcessObject{kProcessTag}; }

bool IsProcessHandle(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE && static_cast<ProcessObject*>(handle)->tag == kProcessTag;
}

}  // namespace platform_linux

HANDLE GetCurrentProcess() { return kCurrentProcess; }

// The standard streams as handles of their own, made once and never closed.
HANDLE GetStdHandle(DWORD stdHandle) {
  static HANDLE streams[3] = {};
  // Maps STD_INPUT_HANDLE, STD_OUTPUT_HANDLE and STD_ERROR_HANDLE to descriptors 0, 1 and 2; any
  // other value gives -1.
  int fd = stdHandle == STD_INPUT_HANDLE ? 0 : stdHandle == STD_OUTPUT_HANDLE ? 1 : stdHandle == STD_ERROR_HANDLE ? 2 : -1;
  if (fd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The handle is made on the first request and cached in the static array, so every call for a
  // stream returns the same handle.
  if (!streams[fd]) {
    streams[fd] = platform_linux::NewFileHandle(fd);
    --platform_linux::liveHandles;  // the process's own, not one the code opened
  }
  return streams[fd];
}

BOOL CloseHandle(HANDLE handle) {
  // The fault injector is consulted before anything else, so an injected failure leaves the handle
  // open.
  if (ShouldFail(Call::CloseHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The pseudo handle owns nothing, so closing it simply succeeds.
  if (handle == kCurrentProcess) return TRUE;
  if (platform_linux::IsMappingHandle(handle)) {
    platform_linux::CloseMapping(handle);
    return TRUE;
  }
  if (platform_linux::IsTokenHandle(handle)) {
    platform_linux::CloseToken(handle);
    return TRUE;
  }
  if (platform_linux::IsProcessHandle(handle)) {
    static_cast<platform_linux::ProcessObject*>(handle)->tag = 0;
    delete static_cast<platform_linux::ProcessObject*>(handle);
    // Balances the increment ShellExecuteExA makes when it hands out a process handle.
    platform_simulation::TheState().openProcesses--;
    return TRUE;
  }
  int fd = platform_linux::DescriptorOf(handle);
  if (fd < 0) return FALSE;
  platform_linux::FileObject* object = static_cast<platform_linux::FileObject*>(handle);
  if (!object->journalPath.empty()) platform_simulation::Journal("Close " + object->journalPath);
  // Only objects marked by RefuseRenames are in the list, so the find succeeds for every object
  // that reaches the erase.
  if (object->refusesRename) renameHolds.erase(std::find(renameHolds.begin(), renameHolds.end(), object));
  object->tag = 0;
  delete object;
  --platform_linux::liveHandles;
  // fd was read before the delete, so the descriptor can still be closed after the object is
  // freed.
  close(fd);
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                     DWORD /*desiredAccess*/, BOOL /*inheritHandle*/, DWORD options) {
  if (ShouldFail(Call::DuplicateHandle)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Only the current process is accepted as both source and target.
  if (sourceProcess != kCurrentProcess || targetProcess != kCurrentProcess || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd = platform_linux::DescriptorOf(source);
  if (fd < 0) return FALSE;
  // dup() shares the file position, as a duplicated Windows handle does.
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  *target = platform_linux::NewFileHandle(copy);
  // The copy exists before the source closes, so the new handle stays valid. A failure of this
  // CloseHandle is not reported to the caller.
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}
