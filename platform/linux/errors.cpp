/*
 * Win32 error state over Linux: a last error kept per thread, errno values turned into Win32
 * codes, and FormatMessageA answering from a fixed table of texts. The platform calls set the
 * error after a failed POSIX call through SetLastErrorFromErrno or SetLastError, and GetLastError
 * reads it back on the same thread.
 */
#include <cerrno>
#include <cstring>

#include "platform/linux/kernel_objects.h"

namespace {
// thread_local, so each thread sees only the errors its own calls set; it starts as NO_ERROR.
thread_local DWORD lastError = NO_ERROR;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

namespace {

// Windows' own texts for the codes this layer sets.
struct SystemMessage {
  DWORD code;
  const char* text;
};

// The codes FormatMessageA knows; a code not listed makes it fail with ERROR_MR_MID_NOT_FOUND, and
// the first entry with a matching code is the one used.
const SystemMessage kSystemMessages[] = {
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_BAD_FILE_TYPE, "The file type being saved or retrieved has been blocked."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_CANT_ACCESS_FILE, "The file cannot be accessed by the system."},
};

}  // namespace

// Only system messages into a caller's buffer, without inserts: what the code
// asks of it. As on Windows the text ends in CR LF.
DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  // Anything but a system message, or a null buffer, fails with ERROR_INVALID_PARAMETER; the
  // source, language and argument list are ignored.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const SystemMessage& message : kSystemMessages) {
    if (message.code != messageId) continue;
    // Counts the text and its CR LF but not the NUL: "Access is denied." is 17 characters, so
    // length is 19, the buffer needs at least 20 bytes, and 19 is returned.
    size_t length = std::strlen(message.text) + 2;
    // A buffer too small takes nothing and fails with ERROR_INVALID_PARAMETER.
    if (length + 1 > size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::memcpy(buffer, message.text, length - 2);
    // Three bytes: CR, LF and the terminating NUL.
    std::memcpy(buffer + length - 2, "\r\n", 3);
    return static_cast<DWORD>(length);
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}

namespace platform_linux {

// 0 clears the error; any errno not listed becomes ERROR_GEN_FAILURE.
void SetLastErrorFromErrno(int error) {
  switch (error) {
    case 0: SetLastError(NO_ERROR); break;
    case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: SetLastError(ERROR_ACCESS_DENIED); break;
    case EBADF: SetLastError(ERROR_INVALID_HANDLE); break;
    case ENOMEM: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
    case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
    case EMFILE:
    case ENFILE: SetLastError(ERROR_TOO_MANY_OPEN_FILES); break;
    case EPIPE: SetLastError(ERROR_BROKEN_PIPE); break;
    case ENOSPC: SetLastError(ERROR_DISK_FULL); break;
    case ENOTEMPTY: SetLastError(ERROR_DIR_NOT_EMPTY); break;
    case ENAMETOOLONG: SetLastError(ERROR_FILENAME_EXCED_RANGE); break;
    case ELOOP: SetLastError(ERROR_CANT_RESOLVE_FILENAME); break;  // links that lead round in a loop
    case EINVAL: SetLastError(ERROR_INVALID_PARAMETER); break;
    default: SetLastError(ERROR_GEN_FAILURE); break;
  }
}

}  // namespace platform_linux
