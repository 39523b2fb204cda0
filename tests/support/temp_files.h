// Scratch files for tests: a fresh directory per test, removed afterwards,
// and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace fixtures {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory, joined with a backslash, as
  // Windows code would write it; the Linux platform layer accepts it too.
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Whether the platform knows the path, and whether it is a directory.
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);

// The names of what a directory holds, "." and ".." left out, through the
// platform; none when it cannot be listed.
std::vector<std::string> DirectoryNames(const std::string& directory);

void WriteFileBytes(const std::string& path, const std::string& bytes);

// Files named by their characters, through the wide calls: a path below
// `directory` (in the system's code page, as the helpers above take it) by
// `name`, in UTF-8 with "/" or "\\" between its steps.
typedef std::basic_string<WCHAR> WidePath;
WidePath WidePathBelow(const std::string& directory, const std::string& name);
// INVALID_FILE_ATTRIBUTES when the platform does not know the path.
DWORD AttributesWide(const WidePath& path);
void WriteFileBytesWide(const WidePath& path, const std::string& bytes);
std::string ReadFileBytesWide(const WidePath& path);

// A FILETIME as one count of 100 ns since 1601.
uint64_t Ticks(const FILETIME& time);

// A file's last write time as a FILETIME count, through the platform.
uint64_t WriteTimeOf(const std::string& path);
std::string ReadFileBytes(const std::string& path);

}  // namespace fixtures
