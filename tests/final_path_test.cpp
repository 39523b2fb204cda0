// Whether a path passes through a link: what the working directory's final
// path is refused for. Both targets; the links themselves only where the
// platform makes them (Wine's CreateSymbolicLinkA makes none).
#include <gtest/gtest.h>

#include <string>

#include "driver/final_path.h"
#include "platform/win32.h"
#include "tests/support/temp_files.h"

using fixtures::TempDir;

TEST(PassesThroughLink, NotAPathOfPlainDirectories) {
  TempDir dir;
  std::string deep = dir.File("a");
  ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  deep += "\\b";
  ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  EXPECT_FALSE(PassesThroughLink(deep.c_str()));
  EXPECT_FALSE(PassesThroughLink((deep + "\\").c_str()));
}

TEST(PassesThroughLink, AStepThatCannotBeExaminedCounts) {
  TempDir dir;
  EXPECT_TRUE(PassesThroughLink(dir.File("missing\\b").c_str()));
}

TEST(PassesThroughLink, ALinkAnywhereOnTheWayCounts) {
  TempDir dir;
  std::string real = dir.File("real"), link = dir.File("link");
  ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((real + "\\inner").c_str(), nullptr));
  CreateSymbolicLinkA(link.c_str(), real.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "this platform made no symbolic link (Wine's CreateSymbolicLinkA makes none)";
  }
  EXPECT_TRUE(PassesThroughLink((link + "\\inner").c_str()));
  EXPECT_TRUE(PassesThroughLink(link.c_str()));
  EXPECT_FALSE(PassesThroughLink((real + "\\inner").c_str()));
}
