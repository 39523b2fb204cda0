/*
 * Gives tests scratch files. TempDir makes a uniquely named directory under the system temp
 * directory and, on destruction, deletes it with everything inside. The narrow read and write
 * helpers go through standard file streams. The existence, listing, wide-name and write-time
 * helpers go through the Win32-style calls that platform/win32.h declares. Wide paths join a
 * directory converted from the system code page to a name converted from UTF-8.
 */
#include "tests/support/temp_files.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/win32.h"

namespace fs = std::filesystem;

namespace fixtures {
namespace {

// Paths made by TempDir::File use backslashes; off Windows they become slashes before reaching the
// standard streams.
std::string NativeForm(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string native = path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
#endif
}

// Read-only files would make removal fail on Windows; give write access back first.
void MakeWritable(const fs::path& root) {
  // Errors are gathered into one error_code and ignored, so cleanup never throws from the
  // destructor.
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Adds owner write permission to each entry below root and keeps its other permission bits.
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  // A clock count joined to a process-wide counter, so two directories made in the same tick still
  // get different names.
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::ostringstream name;
  name << "crateload-test-" << stamp << "-" << counter++;
  fs::path dir = fs::temp_directory_path() / name.str();
  fs::create_directories(dir);
  path_ = dir.string();
}

TempDir::~TempDir() {
  // Removal errors are ignored as well, because a destructor must not throw.
  std::error_code ignored;
  MakeWritable(path_);
  fs::remove_all(path_, ignored);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  // A directory that is missing or cannot be listed gives an empty list.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(NativeForm(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a path that cannot be opened and a short write both throw with the
  // path in the message.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(NativeForm(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // Copies the whole stream at once; binary mode keeps every byte as it is.
  content << in.rdbuf();
  return content.str();
}

namespace {

WidePath Widen(UINT codePage, const std::string& text) {
  int length = static_cast<int>(text.size());
  // The first call passes no buffer and returns how many UTF-16 units are needed; with
  // MB_ERR_INVALID_CHARS, bytes invalid in the code page give zero, and zero, which empty text
  // also gives, throws.
  int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (units <= 0) throw std::runtime_error("no characters for " + text);
  WidePath wide(static_cast<size_t>(units), 0);
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, &wide[0], units);
  return wide;
}

}  // namespace

WidePath WidePathBelow(const std::string& directory, const std::string& name) {
  // Both parts are converted before the slashes are replaced, so "sub/a.txt" names a.txt inside
  // sub.
  WidePath path = Widen(CP_ACP, directory + "\\") + Widen(CP_UTF8, name);
  for (WCHAR& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

DWORD AttributesWide(const WidePath& path) { return GetFileAttributesW(path.c_str()); }

void WriteFileBytesWide(const WidePath& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  // WriteFile runs only when the file opened, and a partial write counts as a failure.
  bool wrote = file != INVALID_HANDLE_VALUE &&
               WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
  // The handle is closed before the throw, so a failed write does not keep the file open.
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!wrote) throw std::runtime_error("cannot write a file by its wide name");
}

std::string ReadFileBytesWide(const WidePath& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read a file by its wide name");
  std::string bytes;
  char piece[4096];
  DWORD got = 0;
  while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) bytes.append(piece, got);
  CloseHandle(file);
  return bytes;
}

uint64_t WriteTimeOf(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  FILETIME write{};
  GetFileTime(file, nullptr, nullptr, &write);
  CloseHandle(file);
  return Ticks(write);
}

// The high word goes into the upper 32 bits, so dwHighDateTime 1 with dwLowDateTime 5 gives
// 4294967301.
uint64_t Ticks(const FILETIME& time) { return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

}  // namespace fixtures
