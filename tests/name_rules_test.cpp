#include "ziparchive/name_rules.h"

#include <gtest/gtest.h>

TEST(IsContainedPath, AcceptsOnlyNamesThatStayInside) {
  for (const char* good : {"a", "a/b/c.txt", "a\\b", "dir/", "..x/y", "x../y", "a/..b", "a/.../b", "console.txt",
                           "nullable", "com10", "auxiliary/x", "lpt", "dir/com0.log"}) {
    EXPECT_TRUE(IsContainedPath(good)) << good;
  }
  for (const char* bad : {"", "/a", "\\a", "C:/a", "c:a", "a/../../b", "..", "../a", "a/..", "a\\..\\b", "a:b",
                          "dir/file:stream", "NUL", "nul.txt", "con", "dir/AUX.log", "Prn", "COM1", "lpt9.out",
                          "dir/com3/x", "NUL ", "nul .txt"}) {
    EXPECT_FALSE(IsContainedPath(bad)) << bad;
  }
  EXPECT_FALSE(IsContainedPath(nullptr));
}
