// File mappings over mmap: CreateFileMappingA makes a mapping object that
// owns a descriptor of the file; MapViewOfFile maps the whole file read-only.
//
// Where a file shrinks under a view, Windows raises an in-page error on the
// first touch of a page that is gone (its own files cannot be cut while
// mapped; network ones can). Linux sends SIGBUS: a touch inside one of our
// views raises the in-page error here, to the filter the program set with
// SetUnhandledExceptionFilter; unanswered, it ends the process as SIGBUS.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/kernel_objects.h"
#include "platform/linux/simulation_state.h"

namespace {

struct MappingObject {
  unsigned tag;  // kMappingTag while alive
  int fd;
  size_t size;
};
constexpr unsigned kMappingTag = 0x50414d46;  // "FMAP"

struct View {
  const char* base;
  size_t size;
};
// A fixed table, so that the signal handler reads it without locks or allocation.
constexpr int kMaxViews = 64;
View views[kMaxViews];

LPTOP_LEVEL_EXCEPTION_FILTER unhandledExceptionFilter = nullptr;

void OnBusError(int, siginfo_t* info, void*) {
  const char* address = static_cast<const char*>(info->si_addr);
  for (const View& view : views) {
    if (view.base && address >= view.base && address < view.base + view.size && unhandledExceptionFilter) {
      EXCEPTION_RECORD record = {EXCEPTION_IN_PAGE_ERROR, 0, nullptr, info->si_addr};
      EXCEPTION_POINTERS pointers = {&record, nullptr};
      unhandledExceptionFilter(&pointers);
      break;
    }
  }
  signal(SIGBUS, SIG_DFL);  // unanswered: the default action when the touch repeats
}

void WatchForCutFiles() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

// A program's image section: recorded, and refused for a file that does not
// begin as a program does (Windows reads all of its headers; the stand-in
// only the first two bytes). Nothing is mapped.
HANDLE ImageSection(platform_linux::FileObject* file) {
  char signature[2] = {};
  if (pread(file->fd, signature, sizeof signature, 0) != 2 || signature[0] != 'M' || signature[1] != 'Z') {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  int copy = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  platform_simulation::Journal("CreateFileMappingA " + file->journalPath + " image");
  return new MappingObject{kMappingTag, copy, 0};
}

}  // namespace

namespace platform_linux {

bool IsMappingHandle(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE && static_cast<MappingObject*>(handle)->tag == kMappingTag;
}

void CloseMapping(HANDLE handle) {
  MappingObject* mapping = static_cast<MappingObject*>(handle);
  close(mapping->fd);
  mapping->tag = 0;
  delete mapping;
}

}  // namespace platform_linux

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
  int fd = platform_linux::DescriptorOf(file);
  if (fd < 0) return nullptr;
  if (protect == (PAGE_READONLY | SEC_IMAGE) && !maximumSizeHigh && !maximumSizeLow && !name) {
    return ImageSection(static_cast<platform_linux::FileObject*>(file));
  }
  if (protect != PAGE_READONLY || maximumSizeHigh || maximumSizeLow || name) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only what the code asks for
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (info.st_size == 0) {  // as on Windows: an empty file has nothing to map
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  return new MappingObject{kMappingTag, copy, static_cast<size_t>(info.st_size)};
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  if (!platform_linux::IsMappingHandle(mapping) || desiredAccess != FILE_MAP_READ || offsetHigh || offsetLow ||
      bytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MappingObject* object = static_cast<MappingObject*>(mapping);
  int slot = 0;
  while (slot < kMaxViews && views[slot].base) ++slot;
  if (slot == kMaxViews) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* base = mmap(nullptr, object->size, PROT_READ, MAP_SHARED, object->fd, 0);
  if (base == MAP_FAILED) {
    platform_linux::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  WatchForCutFiles();
  views[slot] = View{static_cast<const char*>(base), object->size};
  return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  for (View& view : views) {
    if (view.base && view.base == baseAddress) {
      munmap(const_cast<char*>(view.base), view.size);
      view = View{};
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  LPTOP_LEVEL_EXCEPTION_FILTER previous = unhandledExceptionFilter;
  unhandledExceptionFilter = filter;
  return previous;
}

void ExitProcess(UINT exitCode) { _exit(static_cast<int>(exitCode)); }
