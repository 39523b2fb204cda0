/*
 * Checks the rules that decide whether an archive entry name stays inside the folder it is
 * unpacked to. FindNameFault must return the listed fault class for each row of the table.
 * IsContainedPath must pass exactly the rows whose fault is None, and HasParentStep must flag
 * exactly the ParentStep rows, so the three functions cannot drift apart. A second test pins
 * EndsWithSeparator, which treats a trailing slash or backslash as the mark of a directory.
 */
#include "ziparchive/name_rules.h"

#include <gtest/gtest.h>

// Each row pairs a name with the one fault it must yield, and the same rows drive all three
// functions.
TEST(NameRules, FindWhyANameWouldNotStayInside) {
  struct {
    const char* name;
    // The None rows are near misses. "..x/y" and "a/..b" hold dots but no ".." component, and
    // "console.txt", "com10" and "lpt" only begin like device names. By contrast, "NUL " and "nul
    // .txt" still count as devices, and a lone "." component, as in "a/./b", counts as a trailing
    // dot.
    NameFault fault;
  } cases[] = {
      {"a", NameFault::None},
      {"a/b/c.txt", NameFault::None},
      {"a\\b", NameFault::None},
      {"dir/", NameFault::None},
      {"..x/y", NameFault::None},
      {"a/..b", NameFault::None},
      {".hidden", NameFault::None},
      {"console.txt", NameFault::None},
      {"nullable", NameFault::None},
      {"com10", NameFault::None},
      {"auxiliary/x", NameFault::None},
      {"lpt", NameFault::None},
      {"dir/com0.log", NameFault::None},
      {"", NameFault::Empty},
      {"/a", NameFault::Rooted},
      {"\\a", NameFault::Rooted},
      {"C:/a", NameFault::Colon},
      {"c:a", NameFault::Colon},
      {"a:b", NameFault::Colon},
      {"dir/file:stream", NameFault::Colon},
      {"a/../../b", NameFault::ParentStep},
      {"..", NameFault::ParentStep},
      {"../a", NameFault::ParentStep},
      {"a/..", NameFault::ParentStep},
      {"a\\..\\b", NameFault::ParentStep},
      {"NUL", NameFault::Device},
      {"nul.txt", NameFault::Device},
      {"con", NameFault::Device},
      {"dir/AUX.log", NameFault::Device},
      {"Prn", NameFault::Device},
      {"COM1", NameFault::Device},
      {"lpt9.out", NameFault::Device},
      {"dir/com3/x", NameFault::Device},
      {"NUL ", NameFault::Device},
      {"nul .txt", NameFault::Device},
      // Windows strips trailing dots and spaces: these land on other names.
      {"qxsetup.exe.", NameFault::TrailingDotOrSpace},
      {"qxsetup.exe ", NameFault::TrailingDotOrSpace},
      {"docs./readme.txt", NameFault::TrailingDotOrSpace},
      {"docs /readme.txt", NameFault::TrailingDotOrSpace},
      {"x../y", NameFault::TrailingDotOrSpace},
      {"a/.../b", NameFault::TrailingDotOrSpace},
      {"a/./b", NameFault::TrailingDotOrSpace},
  };
  // The failing name is streamed into every expectation, so a failure shows which row broke.
  for (const auto& c : cases) {
    EXPECT_EQ(FindNameFault(c.name), c.fault) << c.name;
    // A name is contained exactly when it has no fault of any kind.
    EXPECT_EQ(IsContainedPath(c.name), c.fault == NameFault::None) << c.name;
    // Target paths are judged by the same rule: "x../y" holds no parent step, "a/.." does.
    EXPECT_EQ(HasParentStep(c.name), c.fault == NameFault::ParentStep) << c.name;
  }
  // A null name is handled like the empty one: Empty fault, not contained.
  EXPECT_EQ(FindNameFault(nullptr), NameFault::Empty);
  EXPECT_FALSE(IsContainedPath(nullptr));
}

// A lone "/" counts as a directory, and the empty string does not end in a separator.
TEST(NameRules, ATrailingSeparatorMakesADirectory) {
  for (const char* directory : {"somedir/", "a/b/", "back\\", "/"}) EXPECT_TRUE(EndsWithSeparator(directory)) << directory;
  for (const char* file : {"", "somedir", "a/b", "a/b.txt"}) EXPECT_FALSE(EndsWithSeparator(file)) << file;
}
