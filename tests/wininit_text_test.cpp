/*
 * Checks how AddRenameSection writes removals into existing INI-style text. Rewritten fills a
 * PathList with paths, passes it with the old text to AddRenameSection, and returns the new text.
 * Each path becomes a "NUL=path" line ending in CR LF, kept in list order. The lines go under the
 * first exact [rename] header, or into a new section at the end when there is none. IniLines, a
 * test helper, splits text at CR, LF or CR LF.
 */
#include "driver/wininit_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ini_lines.h"

namespace {

// Every AppendPath and the rewrite itself must succeed. Exactly out.length bytes are copied, then
// both lists are freed. A null existing stands for no file.
std::string Rewritten(const char* existing, const std::vector<std::string>& paths) {
  PathList removal;
  for (const std::string& path : paths) EXPECT_TRUE(AppendPath(&removal, path.c_str()));
  TextBuffer out;
  EXPECT_TRUE(AddRenameSection(existing, removal, &out));
  std::string text(out.data, out.length);
  FreeTextBuffer(&out);
  FreePathList(&removal);
  return text;
}

const std::vector<std::string> kPaths = {"C:\\TEMP\\voi1A.tmp\\a.exe", "C:\\TEMP\\voi1A.tmp\\b.dll",
                                         "C:\\TEMP\\voi1A.tmp"};
// The lines kPaths must produce: one NUL= line per path, in the same order.
const std::string kDeleteLines =
    "NUL=C:\\TEMP\\voi1A.tmp\\a.exe\r\nNUL=C:\\TEMP\\voi1A.tmp\\b.dll\r\nNUL=C:\\TEMP\\voi1A.tmp\r\n";

}  // namespace

// A last line without an ending still counts. Text stops at the first NUL, so "ignored" never
// appears.
TEST(IniLines, SplitAtEveryKindOfLineEnd) {
  struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\rthree", {"one", "two", "three"}},
      {"one\ntwo\n", {"one", "two"}},
      {"a\r\n\nb", {"a", "", "b"}},  // CR LF, then an empty line ended by a lone LF
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {std::string("kept\nafter nul\0ignored\n", 24), {"kept", "after nul"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fixtures::IniLines(c.text.c_str()), c.lines) << c.text;
}

// With no file, the new section ends with an empty CR LF line.
TEST(AddRenameSection, WithoutAFileWritesTheSectionAlone) {
  EXPECT_EQ(Rewritten(nullptr, kPaths), "[rename]\r\n" + kDeleteLines + "\r\n");
}

// The header match ignores letter case but not spaces or extra letters. Lone CR or LF endings in
// the kept lines come out as CR LF.
TEST(AddRenameSection, PutsTheLinesRightAfterTheFirstSectionHeader) {
  struct {
    const char* existing;
    std::string expected;
  } cases[] = {
      // The header keeps its letter case; the new lines come before the old ones.
      {"[Rename]\r\nX=Y\r\n", "[Rename]\r\n" + kDeleteLines + "X=Y\r\n"},
      {"[boot]\nshell=x\n[RENAME]\nA=B", "[boot]\r\nshell=x\r\n[RENAME]\r\n" + kDeleteLines + "A=B\r\n"},
      // Only the first section receives them.
      {"[rename]\r\n[rename]\r\n", "[rename]\r\n" + kDeleteLines + "[rename]\r\n"},
      // Without a section every line stays and the section comes last.
      {"[boot]\rshell=x\r", "[boot]\r\nshell=x\r\n[rename]\r\n" + kDeleteLines + "\r\n"},
      {"a\r\n\nb\r\n", "a\r\n\r\nb\r\n[rename]\r\n" + kDeleteLines + "\r\n"},
      // Only the exact name counts as the header.
      {" [rename]\r\n[renamed]\r\n", " [rename]\r\n[renamed]\r\n[rename]\r\n" + kDeleteLines + "\r\n"},
      {"", "[rename]\r\n" + kDeleteLines + "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rewritten(c.existing, kPaths), c.expected) << c.existing;
}

// NextPath(list, nullptr) gives the first path, and passing a path gives the one after it. At the
// end, or on an empty list, it returns null. The empty string is kept as an entry, and count
// counts it.
TEST(PathList, KeepsOrder) {
  PathList list;
  EXPECT_EQ(NextPath(&list, nullptr), nullptr);
  AppendPath(&list, "first");
  AppendPath(&list, "");
  AppendPath(&list, "third");
  std::vector<std::string> seen;
  for (const char* p = NextPath(&list, nullptr); p; p = NextPath(&list, p)) seen.push_back(p);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "", "third"}));
  EXPECT_EQ(list.count, 3u);
  FreePathList(&list);
}
