// The Linux platform layer must behave as Win32 does for every call the code
// makes. These tests run on both targets: under Wine they check our
// expectations against the real platform, natively they check our stand-in.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32.h"
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo: Windows folders hold no pipes
#endif
#include "tests/support/platform_hooks.h"
#include "tests/support/temp_files.h"

using fixtures::AttributesWide;
using fixtures::ReadFileBytes;
using fixtures::ReadFileBytesWide;
using fixtures::TempDir;
using fixtures::WidePathBelow;
using fixtures::WriteFileBytes;
using fixtures::WriteFileBytesWide;

namespace {

HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadSome(HANDLE handle, DWORD count) {
  std::string bytes(count, '\0');
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(handle, &bytes[0], count, &got, nullptr));
  bytes.resize(got);
  return bytes;
}

DWORD Position(HANDLE handle) { return SetFilePointer(handle, 0, nullptr, FILE_CURRENT); }

}  // namespace

TEST(PlatformFiles, WriteThenReadBackThroughBackslashPath) {
  TempDir dir;
  std::string path = dir.File("data.bin");
  HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(out, "hello world", 11, &written, nullptr));
  EXPECT_EQ(written, 11u);
  ASSERT_TRUE(CloseHandle(out));
  EXPECT_EQ(ReadFileBytes(path), "hello world");

  HANDLE in = OpenForReading(path);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(in), static_cast<DWORD>(FILE_TYPE_DISK));
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(in, &high), 11u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(ReadSome(in, 5), "hello");
  EXPECT_EQ(ReadSome(in, 100), " world");
  // At the end a disk file reads nothing and that is no failure.
  EXPECT_EQ(ReadSome(in, 4), "");
  CloseHandle(in);
}

TEST(PlatformFiles, OpeningAMissingFileFails) {
  TempDir dir;
  HANDLE in = OpenForReading(dir.File("missing.bin"));
  EXPECT_EQ(in, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(PlatformFiles, SetFilePointerMovesFromEachOrigin) {
  TempDir dir;
  std::string path = dir.File("ten.bin");
  WriteFileBytes(path, "0123456789");
  HANDLE in = OpenForReading(path);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(in, 4, nullptr, FILE_BEGIN), 4u);
  EXPECT_EQ(SetFilePointer(in, 2, nullptr, FILE_CURRENT), 6u);
  EXPECT_EQ(SetFilePointer(in, -3, nullptr, FILE_END), 7u);
  EXPECT_EQ(ReadSome(in, 3), "789");
  // Past the end is allowed; reading there gives nothing.
  EXPECT_EQ(SetFilePointer(in, 50, nullptr, FILE_BEGIN), 50u);
  EXPECT_EQ(ReadSome(in, 3), "");
  // Before the start is refused and the position stays.
  EXPECT_EQ(SetFilePointer(in, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(Position(in), 50u);
  CloseHandle(in);
}

TEST(PlatformFiles, SetEndOfFileCutsOrGrowsTheFileAtItsPosition) {
  TempDir dir;
  std::string path = dir.File("sized.bin");
  WriteFileBytes(path, "0123456789");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetFilePointer(file, 4, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(Position(file), 4u);
  SetFilePointer(file, 6, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  EXPECT_EQ(ReadFileBytes(path), std::string("0123\0\0", 6));
}

// A move now: a file in the way stays unless replacing is asked for, and a
// directory stays even then.
TEST(PlatformFiles, MoveFileExReplacesAFileOnlyWhenAsked) {
  TempDir dir;
  std::string from = dir.File("new.bin"), to = dir.File("old.bin"), folder = dir.File("folder");
  WriteFileBytes(from, "new");
  WriteFileBytes(to, "old");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(MoveFileExA(from.c_str(), folder.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadFileBytes(to), "new");
  EXPECT_EQ(GetFileAttributesA(from.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(PlatformFiles, ReadingAWriteOnlyHandleFails) {
  TempDir dir;
  HANDLE out = CreateFileA(dir.File("w.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  char byte = 0;
  DWORD got = 77;
  EXPECT_FALSE(ReadFile(out, &byte, 1, &got, nullptr));
  EXPECT_EQ(got, 0u);
  CloseHandle(out);
}

// Each disposition against what is there, as Windows answers it: whether
// the file opens, the error it reports, and what the file holds afterwards.
TEST(PlatformFiles, EachDispositionMeetsWhatIsThere) {
  constexpr DWORD kUnchecked = 0xFFFFFFFFu;  // a success for which Windows documents no error code
  enum There { kNothing, kFile, kReadOnlyFile, kDirectory, kNoFolder };
  struct Case {
    const char* name;
    There there;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    bool opens;
    DWORD error;
    const char* left;  // the file's bytes afterwards; null when there is no file to read
  } cases[] = {
      {"CreateNewOverAFile", kFile, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, false, ERROR_FILE_EXISTS, "old"},
      {"CreateNewInAMissingFolder", kNoFolder, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, false,
       ERROR_PATH_NOT_FOUND, nullptr},
      {"CreateAlwaysOverAFile", kFile, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, true, ERROR_ALREADY_EXISTS,
       ""},
      {"CreateAlwaysOverAReadOnlyFile", kReadOnlyFile, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, false,
       ERROR_ACCESS_DENIED, "old"},
      {"OpenAlwaysAFile", kFile, GENERIC_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true, ERROR_ALREADY_EXISTS, "old"},
      {"OpenAlwaysNothing", kNothing, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true, NO_ERROR, ""},
      {"TruncateExistingAFile", kFile, GENERIC_WRITE, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, true, kUnchecked, ""},
      {"TruncateExistingNothing", kNothing, GENERIC_WRITE, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, false,
       ERROR_FILE_NOT_FOUND, nullptr},
      {"WritingAReadOnlyFile", kReadOnlyFile, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false,
       ERROR_ACCESS_DENIED, "old"},
      {"ReadingAReadOnlyFile", kReadOnlyFile, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, true, kUnchecked,
       "old"},
      {"ADirectoryWithoutBackupSemantics", kDirectory, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false,
       ERROR_ACCESS_DENIED, nullptr},
      {"ADirectoryWithBackupSemantics", kDirectory, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, true,
       kUnchecked, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    // Wine, run as root on this machine, opens a read-only file for writing
    // (root may write it on Linux); Windows and our stand-in refuse.
    if (c.there == kReadOnlyFile && (c.access & GENERIC_WRITE)) continue;
#endif
    TempDir dir;
    std::string path = dir.File(c.there == kNoFolder ? "missing\\it" : "it");
    if (c.there == kFile || c.there == kReadOnlyFile) WriteFileBytes(path, "old");
    if (c.there == kReadOnlyFile) {
      ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (c.there == kDirectory) {
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    }
    HANDLE handle = CreateFileA(path.c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition, c.flags, nullptr);
    DWORD error = GetLastError();
    EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.opens);
    if (c.error != kUnchecked) {
      EXPECT_EQ(error, c.error);
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (c.left) {
      EXPECT_EQ(ReadFileBytes(path), c.left);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(PlatformHandles, DuplicateSharesTheFilePosition) {
  TempDir dir;
  std::string path = dir.File("shared.bin");
  WriteFileBytes(path, "abcdefgh");
  HANDLE original = OpenForReading(path);
  ASSERT_NE(original, INVALID_HANDLE_VALUE);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_NE(copy, original);
  EXPECT_EQ(ReadSome(copy, 3), "abc");
  EXPECT_EQ(Position(original), 3u);
  EXPECT_EQ(ReadSome(original, 2), "de");
  EXPECT_EQ(Position(copy), 5u);
  // Closing the copy leaves the original usable.
  ASSERT_TRUE(CloseHandle(copy));
  EXPECT_EQ(ReadSome(original, 10), "fgh");
  CloseHandle(original);
}

TEST(PlatformHandles, PipesAreNotDiskFilesAndCannotSeek) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  EXPECT_EQ(GetFileType(readEnd), static_cast<DWORD>(FILE_TYPE_PIPE));
  EXPECT_EQ(GetFileType(writeEnd), static_cast<DWORD>(FILE_TYPE_PIPE));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writeEnd, "piped", 5, &written, nullptr));
  EXPECT_EQ(ReadSome(readEnd, 5), "piped");
  // Once the writer is gone, a read fails rather than returning nothing.
  CloseHandle(writeEnd);
  char byte = 0;
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(readEnd, &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(readEnd);
}

TEST(PlatformDirectories, CreateDirectoryReportsAnExistingOne) {
  TempDir dir;
  std::string sub = dir.File("sub");
  EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA(dir.File("no\\such\\parent").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
}

TEST(PlatformDirectories, CurrentDirectoryGetterFollowsTheSetter) {
  TempDir dir;
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  char now[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(MAX_PATH, now);
  EXPECT_EQ(length, std::string(now).size());
  // A file made relative to the current directory lands in it.
  WriteFileBytes("here.txt", "x");
  EXPECT_EQ(ReadFileBytes(dir.File("here.txt")), "x");
  // Too small a buffer: the size needed, NUL included.
  char tiny[2];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof tiny, tiny), length + 1);
  ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

// A directory, and links to a directory and to a file, as their names report
// them, as a search finds them (pack judges a folder's files so) and as a
// handle held on the link itself does (the working directory is judged by
// the latter): a link is a reparse point, and a directory link is a
// directory too.
struct LinkCase {
  const char* what;
  bool link;
  bool toDirectory;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.what; }

class PlatformLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(PlatformLinks, AHeldLinkReportsWhatItsNameReports) {
  const LinkCase& c = GetParam();
  TempDir dir;
  std::string target = dir.File("target"), path = c.link ? dir.File("link") : target;
  if (c.toDirectory) {
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  } else {
    WriteFileBytes(target, "t");
  }
  const DWORD kinds = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (c.link) {
    CreateSymbolicLinkA(path.c_str(), target.c_str(), c.toDirectory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // Wine 8 reports success and makes nothing, and refuses junctions.
      GTEST_SKIP() << "this platform made no symbolic link";
    }
  }
  DWORD expected = (c.link ? FILE_ATTRIBUTE_REPARSE_POINT : 0) | (c.toDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0);
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & kinds, expected);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(found.dwFileAttributes & kinds, expected);
  FindClose(search);
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION information{};
  EXPECT_TRUE(GetFileInformationByHandle(held, &information));
  EXPECT_EQ(information.dwFileAttributes & kinds, expected);
  CloseHandle(held);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformLinks,
                         testing::Values(LinkCase{"Directory", false, true}, LinkCase{"DirectoryLink", true, true},
                                         LinkCase{"FileLink", true, false}),
                         [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.what); });

// A link that leads to itself names no file: opening it says so.
TEST(PlatformLinkLoop, CannotBeResolved) {
  TempDir dir;
  std::string loop = dir.File("loop");
  CreateSymbolicLinkA(loop.c_str(), loop.c_str(), 0);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(loop.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this platform made no symbolic link";
  FindClose(search);
  EXPECT_TRUE(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(CreateFileA(loop.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
}

#ifndef _WIN32
// A pipe in a folder (Windows folders hold none) is found as a device, and
// opened with no access it is described without waiting for a writer.
TEST(PlatformPipes, AFoundPipeIsADeviceAndOpensWithoutWaiting) {
  TempDir dir;
  std::string pipe = dir.File("pipe");
  std::string native = pipe;
  for (char& c : native) c = c == '\\' ? '/' : c;
  ASSERT_EQ(mkfifo(native.c_str(), 0600), 0);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pipe.c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(found.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DEVICE));
  HANDLE held = CreateFileA(pipe.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION information{};
  EXPECT_TRUE(GetFileInformationByHandle(held, &information));
  CloseHandle(held);
}
#endif

// Walks below a directory: what each call makes, and where and why it
// stops, alike on both platforms. Names given in UTF-8 (kWalkUtf8Names)
// must land under their own characters, which the wide calls name.

struct WalkCase {
  const char* what;
  void (*arrange)(const TempDir& dir);  // what stands under the root before
  const char* relative;
  DWORD options;
  DWORD error;  // NO_ERROR: the file is made
  DWORD stoppedAt;
};

class WalkBelow : public testing::TestWithParam<WalkCase> {};

TEST_P(WalkBelow, MakesANewFileOrStopsWithTheReason) {
  const WalkCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("root").c_str(), nullptr));
  if (c.arrange) c.arrange(dir);
  WalkRoot* root = OpenWalkRoot(dir.File("root").c_str());
  ASSERT_NE(root, nullptr);
  DWORD stoppedAt = 12345;
  HANDLE file = CreateFileBelow(root, c.relative, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, c.options, &stoppedAt);
  DWORD error = GetLastError();
  CloseWalkRoot(root);
  if (c.error == NO_ERROR) {
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << error;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "new", 3, &written, nullptr));
    CloseHandle(file);
    if (c.options & kWalkUtf8Names) {
      EXPECT_EQ(ReadFileBytesWide(WidePathBelow(dir.File("root"), c.relative)), "new");
    } else {
      std::string path = dir.File("root\\") + c.relative;
      for (char& ch : path) ch = ch == '/' ? '\\' : ch;
      EXPECT_EQ(ReadFileBytes(path), "new");
    }
  } else {
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(stoppedAt, c.stoppedAt);
  }
  SetFileAttributesA(dir.File("root\\c.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace {

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A path's length is counted in UTF-16 units: eighty CJK characters are 244
// bytes in UTF-8 but 84 units; three hundred "é" are too many however
// counted.
const std::string kLongInBytes = Repeated("\xe6\x97\xa5", 80) + ".txt";
const std::string kTooLongInUnits = Repeated("\xc3\xa9", 300);
const std::string kMuller = "M\xc3\xbcller.txt";

void PutMuller(const TempDir& d) { WriteFileBytesWide(WidePathBelow(d.File("root"), kMuller), "old"); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkBelow,
    testing::Values(
        WalkCase{"NewDirectoriesOnTheWay", nullptr, "a/b\\c.txt", kWalkMakeDirectories, NO_ERROR, 0},
        WalkCase{"AMissingStep", nullptr, "a/c.txt", 0, ERROR_PATH_NOT_FOUND, 1},
        WalkCase{"AFileAsAStep", [](const TempDir& d) { WriteFileBytes(d.File("root\\a"), "file"); }, "a/b/c.txt",
                 kWalkMakeDirectories, ERROR_DIRECTORY, 1},
        WalkCase{"AParentStep", nullptr, "a/../c.txt", kWalkMakeDirectories, ERROR_INVALID_NAME, 4},
        WalkCase{"AFileInPlace", [](const TempDir& d) { WriteFileBytes(d.File("root\\c.txt"), "old"); }, "c.txt", 0,
                 ERROR_FILE_EXISTS, 5},
        WalkCase{"AFileInPlaceReplaced", [](const TempDir& d) { WriteFileBytes(d.File("root\\c.txt"), "old"); },
                 "c.txt", kWalkReplace, NO_ERROR, 0},
        WalkCase{"AReadOnlyFileInPlaceStays",
                 [](const TempDir& d) {
                   WriteFileBytes(d.File("root\\c.txt"), "old");
                   SetFileAttributesA(d.File("root\\c.txt").c_str(), FILE_ATTRIBUTE_READONLY);
                 },
                 "c.txt", kWalkReplace, ERROR_ACCESS_DENIED, 5},
        WalkCase{"ADirectoryInPlace", [](const TempDir& d) { CreateDirectoryA(d.File("root\\c.txt").c_str(), nullptr); },
                 "c.txt", kWalkReplace, ERROR_ACCESS_DENIED, 5},
        WalkCase{"Utf8NamesOnTheWay", nullptr,
                 "Ordner-\xc3\xa9/\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1/\xe6\x97\xa5\xe6\x9c\xac.txt",
                 kWalkMakeDirectories | kWalkUtf8Names, NO_ERROR, 0},
        WalkCase{"AUtf8NameLongerInBytesThanAPath", nullptr, kLongInBytes.c_str(), kWalkUtf8Names, NO_ERROR, 0},
        WalkCase{"AUtf8NameTooLongInUnits", nullptr, kTooLongInUnits.c_str(), kWalkUtf8Names,
                 ERROR_FILENAME_EXCED_RANGE, 600},
        WalkCase{"AUtf8NameInPlace", PutMuller, kMuller.c_str(), kWalkUtf8Names, ERROR_FILE_EXISTS, 11},
        WalkCase{"AUtf8NameInPlaceReplaced", PutMuller, kMuller.c_str(), kWalkReplace | kWalkUtf8Names, NO_ERROR, 0}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.what); });

TEST(WalkBelowDirectories, ADirectoryThereAlreadyIsMadeAndAFileIsNot) {
  TempDir dir;
  WalkRoot* root = OpenWalkRoot(dir.path().c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(CreateDirectoryBelow(root, "a\\b/", kWalkMakeDirectories, nullptr));
  EXPECT_TRUE(CreateDirectoryBelow(root, "a/b", 0, nullptr));
  WriteFileBytes(dir.File("a\\file"), "x");
  DWORD stoppedAt = 0;
  EXPECT_FALSE(CreateDirectoryBelow(root, "a/file", kWalkReplace, &stoppedAt));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(stoppedAt, 6u);
  // What stands there, named as a handle to it names it.
  BY_HANDLE_FILE_INFORMATION below, held;
  ASSERT_TRUE(GetFileInformationBelow(root, "a/file", &below, 0, nullptr));
  HANDLE file = OpenForReading(dir.File("a\\file"));
  ASSERT_TRUE(GetFileInformationByHandle(file, &held));
  CloseHandle(file);
  EXPECT_EQ(below.nFileIndexLow, held.nFileIndexLow);
  EXPECT_EQ(below.nFileIndexHigh, held.nFileIndexHigh);
  EXPECT_EQ(below.dwVolumeSerialNumber, held.dwVolumeSerialNumber);
  EXPECT_FALSE(below.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseWalkRoot(root);
  EXPECT_EQ(OpenWalkRoot(dir.File("a\\file").c_str()), nullptr);
}

namespace {

bool IsSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

TEST(WalkBelowUtf8Names, DirectoriesAreMadeAndDescribedByTheirCharacters) {
  TempDir dir;
  WalkRoot* root = OpenWalkRoot(dir.path().c_str());
  ASSERT_NE(root, nullptr);
  const std::string greek = "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1/\xc3\x9cnter";  // Ελλάδα/Ünter
  EXPECT_TRUE(CreateDirectoryBelow(root, greek.c_str(), kWalkMakeDirectories | kWalkUtf8Names, nullptr));
  EXPECT_TRUE(CreateDirectoryBelow(root, greek.c_str(), kWalkUtf8Names, nullptr));
  DWORD attributes = AttributesWide(WidePathBelow(dir.path(), greek));
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  const std::string file = greek + "/" + kMuller;
  WriteFileBytesWide(WidePathBelow(dir.path(), file), "x");
  BY_HANDLE_FILE_INFORMATION below, held;
  ASSERT_TRUE(GetFileInformationBelow(root, file.c_str(), &below, kWalkUtf8Names, nullptr));
  HANDLE handle = CreateFileW(WidePathBelow(dir.path(), file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_TRUE(GetFileInformationByHandle(handle, &held));
  CloseHandle(handle);
  EXPECT_TRUE(IsSameFile(below, held));
  CloseWalkRoot(root);
}

// Callers that name files in the system's code page keep the ANSI calls,
// byte for byte: such a name beyond ASCII is the file its characters name.
TEST(WalkBelowUtf8Names, ACodePageNameStaysWithTheAnsiCalls) {
  TempDir dir;
  WalkRoot* root = OpenWalkRoot(dir.path().c_str());
  ASSERT_NE(root, nullptr);
  const std::string utf8 = "caf\xc3\xa9.txt";
  WCHAR wide[32];
  char ansi[32];
  ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 32), 0);
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr), 0);
  HANDLE file = CreateFileBelow(root, ansi, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  BY_HANDLE_FILE_INFORMATION made, below;
  EXPECT_TRUE(GetFileInformationByHandle(file, &made));
  CloseHandle(file);
  ASSERT_TRUE(GetFileInformationBelow(root, utf8.c_str(), &below, kWalkUtf8Names, nullptr));
  EXPECT_TRUE(IsSameFile(made, below));
  EXPECT_NE(AttributesWide(WidePathBelow(dir.path(), utf8)), INVALID_FILE_ATTRIBUTES);
  CloseWalkRoot(root);
}

// A name given as UTF-8 that is none: Windows has no characters for it. On
// Linux a name is its bytes, and they are the file's name.
TEST(WalkBelowUtf8Names, ANameThatIsNoUtf8) {
  TempDir dir;
  WalkRoot* root = OpenWalkRoot(dir.path().c_str());
  ASSERT_NE(root, nullptr);
  DWORD stoppedAt = 0;
  HANDLE file = CreateFileBelow(root, "ok/bad\xff/x.txt", GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL,
                                kWalkMakeDirectories | kWalkUtf8Names, &stoppedAt);
  DWORD error = GetLastError();
  CloseWalkRoot(root);
#ifdef _WIN32
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(stoppedAt, 7u);
#else
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << error;
  CloseHandle(file);
  EXPECT_TRUE(fixtures::Exists(dir.File("ok\\bad\xff\\x.txt")));
#endif
}

// Links, where this platform can make them (Wine's CreateSymbolicLinkA
// makes none): a link on the way stops the walk; one in the last step's
// place is replaced, never followed.
TEST(WalkBelowLinks, ALinkOnTheWayStopsTheWalkAndOneInPlaceIsReplaced) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("outside").c_str(), nullptr));
  WriteFileBytes(dir.File("outside\\kept.txt"), "keep me");
  ASSERT_TRUE(CreateDirectoryA(dir.File("root").c_str(), nullptr));
  CreateSymbolicLinkA(dir.File("root\\linked").c_str(), dir.File("outside").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  CreateSymbolicLinkA(dir.File("root\\kept.txt").c_str(), dir.File("outside\\kept.txt").c_str(), 0);
  DWORD linked = GetFileAttributesA(dir.File("root\\linked").c_str());
  if (linked == INVALID_FILE_ATTRIBUTES || !(linked & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "this platform made no symbolic links";
  }
  WalkRoot* root = OpenWalkRoot(dir.File("root").c_str());
  ASSERT_NE(root, nullptr);
  DWORD stoppedAt = 0;
  EXPECT_EQ(CreateFileBelow(root, "linked/x.txt", GENERIC_WRITE, 0, kWalkMakeDirectories, &stoppedAt),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), kWalkReachedLink);
  EXPECT_EQ(stoppedAt, 6u);
  EXPECT_FALSE(CreateDirectoryBelow(root, "linked/deeper", kWalkMakeDirectories, &stoppedAt));
  EXPECT_EQ(GetLastError(), kWalkReachedLink);
  BY_HANDLE_FILE_INFORMATION link;
  ASSERT_TRUE(GetFileInformationBelow(root, "linked", &link, 0, nullptr));
  EXPECT_TRUE(link.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // In the last step's place: without kWalkReplace it stays, with it it goes.
  EXPECT_EQ(CreateFileBelow(root, "kept.txt", GENERIC_WRITE, 0, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  HANDLE file = CreateFileBelow(root, "kept.txt", GENERIC_WRITE, 0, kWalkReplace, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(CreateDirectoryBelow(root, "linked", kWalkReplace, nullptr));
  CloseWalkRoot(root);
  EXPECT_EQ(ReadFileBytes(dir.File("outside\\kept.txt")), "keep me");
  EXPECT_EQ(fixtures::DirectoryNames(dir.File("outside")), std::vector<std::string>{"kept.txt"});
  EXPECT_FALSE(GetFileAttributesA(dir.File("root\\linked").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_FALSE(GetFileAttributesA(dir.File("root\\kept.txt").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(PlatformMappings, AViewReadsTheWholeFileAndAnEmptyFileHasNone) {
  TempDir dir;
  std::string bytes(10000, 'm');
  bytes[9999] = 'z';
  WriteFileBytes(dir.File("full.bin"), bytes);
  WriteFileBytes(dir.File("empty.bin"), "");
  HANDLE file = OpenForReading(dir.File("full.bin"));
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, bytes.size()), bytes);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));

  HANDLE empty = OpenForReading(dir.File("empty.bin"));
  EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  CloseHandle(empty);
}

TEST(PlatformMappings, AFileThatIsNoProgramHasNoImageSection) {
  TempDir dir;
  WriteFileBytes(dir.File("data.bin"), "data, not a program");
  HANDLE file = OpenForReading(dir.File("data.bin"));
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  CloseHandle(file);
}

// The final path of a handle: the path it was opened by, once its links are
// resolved, after the prefix Windows puts before it. (Links themselves are
// the host's to check: Wine makes none.)
TEST(PlatformFinalPaths, AnOpenDirectoryGivesItsPathAfterThePrefix) {
  TempDir dir;
  HANDLE held = CreateFileA(dir.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  char path[MAX_PATH + 8];
  DWORD length = GetFinalPathNameByHandleA(held, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  ASSERT_GT(length, 4u);
  ASSERT_LT(length, sizeof path);
  EXPECT_EQ(std::string(path, 4), "\\\\?\\");
  EXPECT_EQ(std::string(path + 4), dir.path());
  // Too small a buffer: the size needed, which Windows counts with the NUL
  // and Wine's narrow call without; the code is safe with either.
  char tiny[4];
  EXPECT_GE(GetFinalPathNameByHandleA(held, tiny, sizeof tiny, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS), length);
  CloseHandle(held);
}

#if CRATELOAD_PLATFORM_HOOKS
// Windows keeps a mapped file of its own volumes from being cut; Linux does
// not, and a touch past the new end raises the in-page error that Windows
// raises for a network file, to the program's unhandled-exception filter.
LONG WINAPI AnswerInPageError(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
    std::fputs("in-page error\n", stderr);
    ExitProcess(7);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST(PlatformMappingsDeathTest, AFileCutUnderItsViewRaisesAnInPageError) {
  TempDir dir;
  std::string path = dir.File("cut.bin");
  WriteFileBytes(path, std::string(3 * 4096, 'c'));
  HANDLE file = OpenForReading(path);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const volatile char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  WriteFileBytes(path, "");  // another program cuts the file
  EXPECT_EXIT((void)view[2 * 4096], testing::KilledBySignal(SIGBUS), "");  // unanswered
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(AnswerInPageError);
        (void)view[2 * 4096];
      },
      testing::ExitedWithCode(7), "in-page error");
  UnmapViewOfFile(const_cast<const char*>(view));
  CloseHandle(mapping);
  CloseHandle(file);
}
#endif

namespace {

std::u16string Wide(UINT codePage, const std::string& text, DWORD flags = MB_ERR_INVALID_CHARS) {
  int units = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return u"(fails)";
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), reinterpret_cast<LPWSTR>(&wide[0]), units);
  return wide;
}

std::u16string Upper(std::u16string text) {
  CharUpperBuffW(reinterpret_cast<LPWSTR>(&text[0]), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace

// UTF-8 is decoded strictly where asked: no overlong forms, no surrogates.
TEST(PlatformText, Utf8ConvertsBothWaysAndRefusesWhatIsNone) {
  EXPECT_EQ(Wide(CP_UTF8, "M\xc3\xbcller"), u"M\u00fcller");
  EXPECT_EQ(Wide(CP_UTF8, "\xf0\x9f\x98\x80"), u"\U0001F600");
  for (const char* invalid : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\xbc"}) {
    EXPECT_EQ(Wide(CP_UTF8, invalid), u"(fails)") << invalid;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
  std::u16string wide = u"\u6f22\u5b57 \U0001F600";
  char narrow[32];
  int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, reinterpret_cast<LPCWSTR>(wide.c_str()), -1, narrow,
                                   sizeof narrow, nullptr, nullptr);
  EXPECT_EQ(std::string(narrow, length > 0 ? length - 1 : 0), "\xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80");
  std::u16string lone = u"a";
  lone += static_cast<char16_t>(0xDC9B);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, reinterpret_cast<LPCWSTR>(lone.c_str()), -1, narrow,
                                sizeof narrow, nullptr, nullptr),
            0);
}

// The ZIP format's own code page for unflagged names.
TEST(PlatformText, CodePage437GivesItsCharacters) {
  EXPECT_EQ(Wide(437, "caf\x82 \x81 \xe1\xb0\xff"), u"caf\u00e9 \u00fc \u00df\u2591\u00a0");
}

// Letter case as Windows folds it: simple upper case, one character to one;
// mappings that do not go back (the dotless i, the long s, the final sigma,
// the micro sign) are linguistic and left out. A surrogate pair is mapped
// as its character, a lone surrogate not at all.
TEST(PlatformText, UpperCaseIsSimpleAndGoesBack) {
  EXPECT_EQ(Upper(u"abc xyz 123 .txt"), u"ABC XYZ 123 .TXT");
  EXPECT_EQ(Upper(u"\u00e4\u00f6\u00fc\u00ff \u00df"), u"\u00c4\u00d6\u00dc\u0178 \u00df");
  EXPECT_EQ(Upper(u"\u03c3\u03bf\u03c6\u03b9\u03b1 \u03c2"), u"\u03a3\u039f\u03a6\u0399\u0391 \u03c2");
  EXPECT_EQ(Upper(u"\u043f\u0440\u0438\u0432\u0435\u0442"), u"\u041f\u0420\u0418\u0412\u0415\u0422");
  EXPECT_EQ(Upper(u"\uff41\uff42\uff43"), u"\uff21\uff22\uff23");
  EXPECT_EQ(Upper(u"\u0131\u017f\u00b5\u212a"), u"\u0131\u017f\u00b5\u212a");
  EXPECT_EQ(Upper(u"\u1f80\u01c6\u01c5"), u"\u1f88\u01c4\u01c5");
  EXPECT_EQ(Upper(u"\U00010428 \u6f22"), u"\U00010400 \u6f22");
  std::u16string halves = u"a";
  halves += static_cast<char16_t>(0xD801);
  halves += u"b";
  halves += static_cast<char16_t>(0xDC28);
  std::u16string upperHalves = u"A";
  upperHalves += static_cast<char16_t>(0xD801);
  upperHalves += u"B";
  upperHalves += static_cast<char16_t>(0xDC28);
  EXPECT_EQ(Upper(halves), upperHalves);
}
