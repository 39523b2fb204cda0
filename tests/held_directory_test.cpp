// A directory made and held in one step: new, held against renames from its
// creation, and never one that someone else made first. Both targets: under
// Wine, the platform's own NtCreateFile and share modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/held_directory.h"
#include "platform/win32.h"
#include "tests/support/temp_files.h"

using fixtures::TempDir;

namespace {

constexpr DWORD kReadAndWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string Narrow(const WCHAR* wide, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
  return text;
}

}  // namespace

TEST(HeldDirectory, IsMadeNewAndCannotBeRenamedWhileHeld) {
  TempDir dir;
  std::string made = dir.File("work"), moved = dir.File("moved");
  HANDLE held = INVALID_HANDLE_VALUE;
  ASSERT_EQ(CreateHeldDirectory(made.c_str(), nullptr, kReadAndWrite, &held), HeldDirectoryResult::Held);
  EXPECT_TRUE(fixtures::IsDirectory(made));
  EXPECT_TRUE(fixtures::DirectoryNames(made).empty());
  // Others may write in it: a file made there by path.
  fixtures::WriteFileBytes(made + "\\a.txt", "a");
  EXPECT_FALSE(MoveFileA(made.c_str(), moved.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(CloseHandle(held));
  // The hold alone kept it in place.
  EXPECT_TRUE(MoveFileA(made.c_str(), moved.c_str()));
}

TEST(HeldDirectory, LettingOthersDeleteLetsThemRename) {
  TempDir dir;
  std::string made = dir.File("work");
  HANDLE held = INVALID_HANDLE_VALUE;
  ASSERT_EQ(CreateHeldDirectory(made.c_str(), nullptr, kReadAndWrite | FILE_SHARE_DELETE, &held),
            HeldDirectoryResult::Held);
  EXPECT_TRUE(MoveFileA(made.c_str(), dir.File("moved").c_str()));
  CloseHandle(held);
}

// A name that is taken already, whatever by, or a place that does not
// exist: nothing is made, nothing is held, and what stands there stays.
struct TakenName {
  const char* what;
  const char* name;
  void (*arrange)(const std::string& path);
};

class TakenNames : public testing::TestWithParam<TakenName> {};

TEST_P(TakenNames, AreNeverHeld) {
  TempDir dir;
  std::string path = dir.File(GetParam().name);
  GetParam().arrange(path);
  std::vector<std::string> before = fixtures::DirectoryNames(dir.path());
  HANDLE held = INVALID_HANDLE_VALUE;
  EXPECT_EQ(CreateHeldDirectory(path.c_str(), nullptr, kReadAndWrite, &held), HeldDirectoryResult::Failed);
  EXPECT_EQ(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fixtures::DirectoryNames(dir.path()), before);
  if (fixtures::IsDirectory(path)) {
    EXPECT_EQ(fixtures::DirectoryNames(path), std::vector<std::string>{"theirs.txt"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenNames,
    testing::Values(TakenName{"ADirectory", "work",
                              [](const std::string& path) {
                                ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
                                fixtures::WriteFileBytes(path + "\\theirs.txt", "theirs");
                              }},
                    TakenName{"AFile", "work", [](const std::string& path) { fixtures::WriteFileBytes(path, "theirs"); }},
                    TakenName{"NoParent", "missing\\work", [](const std::string&) {}}),
    [](const testing::TestParamInfo<TakenName>& info) { return std::string(info.param.what); });

TEST(NativePathOf, PrefixesADrivesPathAndTurnsAShareIntoUnc) {
  WCHAR native[64];
  size_t length = NativePathOf("C:\\Temp\\voi1.tmp", native, 64);
  EXPECT_EQ(Narrow(native, length), "\\??\\C:\\Temp\\voi1.tmp");
  EXPECT_EQ(static_cast<unsigned>(native[length]), 0u);
  length = NativePathOf("\\\\server\\share\\voi1.tmp", native, 64);
  EXPECT_EQ(Narrow(native, length), "\\??\\UNC\\server\\share\\voi1.tmp");
  length = NativePathOf("\\\\?\\C:\\Temp\\voi1.tmp", native, 64);
  EXPECT_EQ(Narrow(native, length), "\\??\\C:\\Temp\\voi1.tmp");
}

TEST(NativePathOf, RefusesWhatDoesNotFitWhole) {
  WCHAR native[16];
  // "\??\" and "C:\abcdefghi" with the NUL take 17 units; one less fits.
  EXPECT_EQ(NativePathOf("C:\\abcdefghi", native, 16), 0u);
  EXPECT_EQ(NativePathOf("C:\\abcdefgh", native, 16), 15u);
  EXPECT_EQ(NativePathOf("", native, 16), 0u);
  EXPECT_EQ(NativePathOf("C:", native, 4), 0u);
}
