#include "driver/directory_removal.h"

#include <cstdlib>
#include <cstring>

#include "common/bounded_join.h"
#include "driver/wininit_text.h"
#include "platform/win32.h"

namespace {

constexpr WORD kSilentDelete = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
// A "wininit.ini" larger than this is no file of ours to rewrite.
constexpr DWORD kLargestWininit = 1u << 24;

void ScheduleDeletion(const char* path) {
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// The name by which the ANSI calls reach a found file. A name the ANSI code
// page cannot spell (an entry unpacked under its UTF-8 name) comes back with
// '?' for what it lacks, which no file name holds: its short name reaches
// the file instead.
const char* NameToRemove(const WIN32_FIND_DATAA& found) {
  if (std::strchr(found.cFileName, '?') && found.cAlternateFileName[0]) return found.cAlternateFileName;
  return found.cFileName;
}

// The directory's direct entries, then the directory itself.
bool BuildRemovalList(const char* directory, PathList* list) {
  char pattern[MAX_PATH];
  char path[MAX_PATH];
  bool ok = true;
  if (JoinPath(pattern, directory, "*.*")) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
        if (JoinPath(path, directory, NameToRemove(found))) ok = AppendPath(list, path) && ok;
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
  }
  return AppendPath(list, directory) && ok;
}

// The whole existing file with a NUL after it, or none when it cannot be
// opened, sized or read in full: then it must not be rewritten.
char* ReadWholeFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  char* text = nullptr;
  if (size != INVALID_FILE_SIZE && high == 0 && size <= kLargestWininit) {
    text = static_cast<char*>(std::malloc(size + 1));
    DWORD got = 0;
    if (text && (!ReadFile(file, text, size, &got, nullptr) || got != size)) {
      std::free(text);
      text = nullptr;
    }
    if (text) text[size] = '\0';
  }
  CloseHandle(file);
  return text;
}

void WriteWholeFile(const char* path, const TextBuffer& content) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, content.data, static_cast<DWORD>(content.length), &written, nullptr);
  CloseHandle(file);
}

// The old platform family deletes, at start-up, each path named by a
// "NUL=" line of the "[rename]" section.
void ScheduleThroughWininit(const PathList& removal) {
  char windows[MAX_PATH];
  char path[MAX_PATH];
  UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  if (length == 0 || length >= sizeof windows) return;
  if (!JoinPath(path, windows, "wininit.ini")) return;

  char* existing = nullptr;
  if (FileExists(path)) {
    existing = ReadWholeFile(path);
    if (!existing) return;
  }
  TextBuffer content;
  // Written as bytes with CR LF line ends: what a text-mode write gives on Windows.
  if (AddRenameSection(existing, removal, &content)) {
    if (existing) DeleteFileA(path);
    WriteWholeFile(path, content);
  }
  FreeTextBuffer(&content);
  std::free(existing);
}

}  // namespace

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

void RemoveTreeNow(const char* directory) {
  // The shell takes a list of paths ended by an empty one: two NULs, the
  // second one in the last byte.
  char from[MAX_PATH + 1] = {};
  if (!JoinBounded(from, MAX_PATH, {directory})) return;
  SHFILEOPSTRUCTA operation = {};
  operation.hwnd = nullptr;
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  operation.pTo = nullptr;
  operation.fFlags = kSilentDelete;
  SHFileOperationA(&operation);
}

void RemoveTreeAtRestart(const char* directory) {
  PathList removal;
  BuildRemovalList(directory, &removal);
  const char* first = NextPath(&removal, nullptr);
  if (first) {
    SetFileAttributesA(first, FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExA(first, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
      for (const char* path = NextPath(&removal, first); path; path = NextPath(&removal, path)) {
        ScheduleDeletion(path);
      }
    } else {
      ScheduleThroughWininit(removal);
    }
  }
  FreePathList(&removal);
}
