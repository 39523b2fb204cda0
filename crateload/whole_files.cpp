/*
 * Reads whole files into strings and writes strings out as whole files, both through the Win32
 * file calls. Both read overloads open the file and pass the handle to ReadOpenFile, which sizes
 * it, reads it in one call and closes it. Errors come back as platform codes.
 */
#include "crateload/whole_files.h"

#include "common/size_limit.h"

namespace {

bool ReadOpenFile(HANDLE file, std::string* bytes, DWORD* error);

}  // namespace

bool ReadWholeFile(const char* path, std::string* bytes, DWORD* error) {
  // An invalid handle is passed on as well; ReadOpenFile records its error.
  return ReadOpenFile(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                      bytes, error);
}

bool ReadWholeFile(LPCWSTR path, std::string* bytes, DWORD* error) {
  return ReadOpenFile(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                      bytes, error);
}

namespace {

// Reads the whole of `file` and closes it.
bool ReadOpenFile(HANDLE file, std::string* bytes, DWORD* error) {
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  uint64_t size = static_cast<uint64_t>(high) << 32 | low;
  // INVALID_FILE_SIZE can be a real low half, so only GetLastError tells a failure apart.
  bool ok = low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR;
  if (ok && size > kLargestPosition) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    ok = false;
  } else if (!ok) {
    *error = GetLastError();
  }
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    DWORD got = 0;
    // An empty file succeeds without any read.
    ok = size == 0 || (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(size), &got, nullptr) && got == size);
    // A short read that sets no error code is reported as ERROR_HANDLE_EOF.
    if (!ok) *error = GetLastError() ? GetLastError() : ERROR_HANDLE_EOF;
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

bool WriteWholeFile(const char* path, const std::string& bytes, DWORD* error) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  // A short write that sets no error code is reported as ERROR_DISK_FULL.
  if (!ok) *error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
  CloseHandle(file);
  if (!ok) DeleteFileA(path);
  return ok;
}
