/*
 * Wraps ZipArchive objects in checked handles for the public interface, and stores each function's
 * result in the process-wide LastResult. Every function but OpenArchive first checks the handle
 * and its kind word, then forwards the call to the reader and records what comes back. OpenArchive
 * makes the archive and opens it, and only then allocates the handle; CloseArchive frees both.
 */
#include <new>

#include "ziparchive/zip_archive.h"

// Shared by every handle in the process, so it holds only the code of the most recent call.
int32_t LastResult = ResultOk;

namespace {

int32_t Remember(int32_t result) {
  LastResult = result;
  return result;
}

// A null handle is reported before its kind word is read.
int32_t CheckHandle(const ArchiveHandle* handle) {
  if (!handle) return ResultBadArgument;
  if (handle->kind != kArchiveHandleKind) return ResultWrongHandle;
  return ResultOk;
}

}  // namespace

ArchiveHandle* OpenArchive(const void* source, uint32_t length, int mode) {
  ZipArchive* archive = new (std::nothrow) ZipArchive;
  if (!archive) {
    Remember(ResultCannotOpenFile);
    return nullptr;
  }
  // Open's code becomes LastResult whether it succeeds or fails; an archive that fails to open is
  // deleted and never wrapped.
  if (Remember(archive->Open(source, length, mode)) != ResultOk) {
    delete archive;
    return nullptr;
  }
  ArchiveHandle* handle = new (std::nothrow) ArchiveHandle{kArchiveHandleKind, archive};
  // When this allocation fails, handle is null, so the null returned below carries
  // ResultCannotOpenFile.
  if (!handle) {
    delete archive;
    Remember(ResultCannotOpenFile);
  }
  return handle;
}

int32_t GetArchiveItem(ArchiveHandle* handle, int32_t index, ItemRecord* record) {
  int32_t checked = CheckHandle(handle);
  if (checked != ResultOk) return Remember(checked);
  // The handle is checked before the record, so a wrong handle is reported even when the record is
  // also missing.
  if (!record) return Remember(ResultBadArgument);
  return Remember(handle->reader->GetItem(index, record));
}

int32_t UnpackArchiveItem(ArchiveHandle* handle, int32_t index, const void* target, uint32_t length, int mode) {
  int32_t checked = CheckHandle(handle);
  if (checked != ResultOk) return Remember(checked);
  return Remember(handle->reader->UnpackItem(index, target, length, mode));
}

int32_t CloseArchive(ArchiveHandle* handle) {
  int32_t checked = CheckHandle(handle);
  if (checked != ResultOk) return Remember(checked);
  // Close's code is kept in LastResult and returned after the reader and the handle are freed.
  Remember(handle->reader->Close());
  delete handle->reader;
  delete handle;
  return LastResult;
}

int32_t GetDeclaredSize(ArchiveHandle* handle, uint64_t* total) {
  int32_t checked = CheckHandle(handle);
  if (checked != ResultOk) return Remember(checked);
  if (!total) return Remember(ResultBadArgument);
  return Remember(handle->reader->DeclaredSize(total));
}

int32_t CheckArchiveLayout(ArchiveHandle* handle, LayoutFault* fault) {
  int32_t checked = CheckHandle(handle);
  if (checked != ResultOk) return Remember(checked);
  if (!fault) return Remember(ResultBadArgument);
  return Remember(handle->reader->CheckLayout(fault));
}
