#include <cerrno>

#include "platform/linux/kernel_objects.h"

namespace {
thread_local DWORD lastError = NO_ERROR;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

namespace platform_linux {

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
    case ENOTEMPTY: SetLastError(ERROR_DIR_NOT_EMPTY); break;
    case ENAMETOOLONG: SetLastError(ERROR_FILENAME_EXCED_RANGE); break;
    case EINVAL: SetLastError(ERROR_INVALID_PARAMETER); break;
    default: SetLastError(ERROR_GEN_FAILURE); break;
  }
}

}  // namespace platform_linux
