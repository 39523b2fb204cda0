/*
 * Gives the real path of an open handle, through GetFinalPathNameByHandleA looked up at run time,
 * and strips the "\\?\" or "\\?\UNC" prefix the platform adds. PassesThroughLink tests each step
 * of a path after its volume with GetFileAttributesA.
 */
#include "driver/final_path.h"

#include <cstring>

#include "common/bounded_join.h"
#include "common/function_lookup.h"
#include "ziparchive/name_rules.h"

namespace {

typedef DWORD(WINAPI* GetFinalPathNameByHandleFunction)(HANDLE, LPSTR, DWORD, DWORD);

constexpr char kLocalPrefix[] = "\\\\?\\";    // \\?\C:\...
constexpr char kSharePrefix[] = "\\\\?\\UNC";  // \\?\UNC\server\share\...

// Where the steps after the volume begin: after "C:", after the share of a
// "\\server\share" path, or at once.
size_t VolumeLength(const char* path) {
  // For "C:\tmp" the steps start at index 2.
  if (path[0] && path[1] == ':') return 2;
  if (!IsPathSeparator(path[0]) || !IsPathSeparator(path[1])) return 0;
  size_t at = 2;
  // For "\\srv\share\x" the server ends at 5, the separator is skipped to 6, and the share ends at
  // 11, which is returned.
  for (int step = 0; step < 2; ++step) {  // the server, then the share
    while (path[at] && !IsPathSeparator(path[at])) ++at;
    if (step == 0 && path[at]) ++at;
  }
  return at;
}

}  // namespace

FinalPathResult GetFinalPath(HANDLE handle, char (&path)[MAX_PATH]) {
  GetFinalPathNameByHandleFunction getFinalPath = LookUpFunction<GetFinalPathNameByHandleFunction>(
      GetModuleHandleA("KERNEL32.DLL"), "GetFinalPathNameByHandleA");
  if (!getFinalPath) return FinalPathResult::Unknown;
  // There is room for MAX_PATH characters and the longer prefix.
  char found[MAX_PATH + sizeof kSharePrefix];
  DWORD length = getFinalPath(handle, found, sizeof found, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // When the buffer is too small, the call returns the size it needs, so a length of sizeof found
  // or more means the path did not fit.
  if (length == 0 || length >= sizeof found) return FinalPathResult::Failed;
  const char* rest = found;
  const char* kept = "";  // the separator kept before a share's server
  // The UNC prefix is tested first because the local prefix begins it. For "\\?\UNC\srv\share",
  // rest is "\srv\share" and the kept "\" gives "\\srv\share".
  if (std::strncmp(found, kSharePrefix, sizeof kSharePrefix - 1) == 0 && IsPathSeparator(found[sizeof kSharePrefix - 1])) {
    rest = found + sizeof kSharePrefix - 1;
    kept = "\\";
  } else if (std::strncmp(found, kLocalPrefix, sizeof kLocalPrefix - 1) == 0) {
    rest = found + sizeof kLocalPrefix - 1;
  }
  // The result is joined apart from `path`, so `path` is written only on Found.
  char result[MAX_PATH];
  if (!JoinBounded(result, {kept, rest})) return FinalPathResult::Failed;
  std::memcpy(path, result, sizeof result);
  return FinalPathResult::Found;
}

bool PassesThroughLink(const char* path) {
  size_t length = std::strlen(path);
  // A path too long to examine counts as one through a link.
  if (length >= MAX_PATH) return true;
  char step[MAX_PATH];
  // For "C:\a\b", this checks "C:\a" and then "C:\a\b". A missing step also returns true.
  for (size_t end = VolumeLength(path) + 1; end <= length; ++end) {
    if (end < length && !IsPathSeparator(path[end])) continue;
    if (IsPathSeparator(path[end - 1])) continue;  // no step ends here
    JoinBounded(step, {std::string_view(path, end)});  // fits: shorter than the path
    DWORD attributes = GetFileAttributesA(step);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  }
  return false;
}
