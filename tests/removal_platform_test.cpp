// Removal on the real platform: these run under Wine, where the shell really
// deletes and MoveFileEx really registers deletions at restart.
#include <gtest/gtest.h>

#include <string>

#include "driver/directory_removal.h"
#include "platform/win32.h"
#include "tests/support/temp_files.h"

using fixtures::TempDir;
using fixtures::WriteFileBytes;

TEST(RemovalOnThePlatform, NowDeletesATreeWithReadOnlyFiles) {
  TempDir scratch;
  std::string work = scratch.File("work");
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((work + "\\sub").c_str(), nullptr));
  WriteFileBytes(work + "\\setup.exe", "exe");
  WriteFileBytes(work + "\\sub\\locked.txt", "locked");
  ASSERT_TRUE(SetFileAttributesA((work + "\\sub\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  RemoveTreeNow(work.c_str());
  EXPECT_FALSE(FileExists(work.c_str()));
}

#ifdef _WIN32
namespace {

// The restart-time operations the platform has recorded: pairs of source and
// target, each NUL-terminated, in one REG_MULTI_SZ value.
std::string PendingOperations() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return "";
  }
  DWORD size = 0;
  std::string value;
  if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    value.resize(size);
    RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(&value[0]),
                     &size);
  }
  RegCloseKey(key);
  return value;
}

}  // namespace

TEST(RemovalOnThePlatform, AtRestartRegistersTheEntriesThenTheDirectory) {
  TempDir scratch;
  std::string work = scratch.File("work");
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  WriteFileBytes(work + "\\setup.exe", "exe");
  RemoveTreeAtRestart(work.c_str());

  std::string pending = PendingOperations();
  // Each deletion is the path in NT form followed by an empty target.
  std::string file = std::string("\\??\\") + work + "\\setup.exe" + '\0' + '\0';
  std::string directory = std::string("\\??\\") + work + '\0' + '\0';
  size_t fileAt = pending.find(file);
  size_t directoryAt = pending.find(directory);
  ASSERT_NE(fileAt, std::string::npos) << "the file was not registered";
  ASSERT_NE(directoryAt, std::string::npos) << "the directory was not registered";
  EXPECT_LT(fileAt, directoryAt);
  // Nothing is deleted now, and the old family's file is not touched.
  EXPECT_TRUE(FileExists((work + "\\setup.exe").c_str()));
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  EXPECT_FALSE(FileExists((std::string(windows) + "\\wininit.ini").c_str()));
}
#endif
