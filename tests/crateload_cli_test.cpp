/*
 * Runs the crateload command-line tool on archives that ZipBuilder writes on the fly, or that are
 * kept under testdata, and checks its exit status, its stdout and its stderr. Each test makes a
 * TempDir and writes the archive bytes there with WriteFileBytes. It then calls Crateload with an
 * argument list and compares the Outcome's status, out and err, often against exact text. The
 * tests expect status 0 for success and for help, 1 when an archive or an entry fails, and 2 for a
 * malformed command line. They cover the list command (as text and as --json), extract and verify.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/crateload_runner.h"
#include "tests/support/temp_files.h"
#include "tests/support/zip_builder.h"

using fixtures::Entry;
using fixtures::Exists;
using fixtures::ReadFileBytes;
using fixtures::TempDir;
using fixtures::WriteFileBytes;
using fixtures::ZipBuilder;
using fixtures::ZipEntry;

using Outcome = fixtures::CrateloadOutcome;
using fixtures::Contains;
using fixtures::Crateload;

// Covers three cases: help for the whole tool or for one command, the help text of pack alone, and
// command lines malformed enough to print usage.
TEST(CrateloadCli, UsageErrorsAndHelp) {
  TempDir dir;
  // Asked of the tool or of one command, help goes to stdout and succeeds.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"--help"}, {"extract", "-h"}}) {
    Outcome help = Crateload(dir, args);
    // args.back() names the case in a failure message, since both lists end in their help flag.
    EXPECT_EQ(help.status, 0) << args.back();
    EXPECT_TRUE(Contains(help.out, "extract ARCHIVE DIR"));
    EXPECT_TRUE(Contains(help.out, "pack SOURCE -o OUT.exe"));
  }
  // Pack, the command publishers live in, has a text of its own.
  for (const char* flag : {"--help", "-h"}) {
    Outcome help = Crateload(dir, {"pack", flag});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Contains(help.out, "usage: crateload pack SOURCE -o OUT.exe")) << help.out;
    EXPECT_TRUE(Contains(help.out, "--jobs N")) << help.out;
    EXPECT_TRUE(Contains(help.out, "--product-version")) << help.out;
    // The pack help is its own text, so the general command summary must not appear in it.
    EXPECT_FALSE(Contains(help.out, "extract ARCHIVE DIR")) << help.out;
  }
  // These cases are no arguments, an unknown command, list with no archive, extract with no DIR,
  // verify with no archive, and an unknown --xml option; each must exit 2 with usage on stderr.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate", "a.zip"}, {"list"}, {"extract", "a.zip"}, {"verify"}, {"list", "--xml", "a.zip"}}) {
    Outcome run = Crateload(dir, args);
    // The empty list is labelled "(none)" because args[0] would be out of range for it.
    EXPECT_EQ(run.status, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_TRUE(Contains(run.err, "usage:"));
  }
}

TEST(CrateloadCli, ListsEntriesAsTextAndJson) {
  TempDir dir;
  ZipEntry quoted = Entry("say \"hi\"\\now.txt", "hello");
  // The listing shows this entry as 0x000000a0 and the plain one as 0x00000080, so it prints a
  // value it derives, not this raw attribute word.
  quoted.externalAttributes = 0x81800020;
  std::string archive = dir.File("a.zip");
  WriteFileBytes(archive, ZipBuilder().Prefix("stub").Add(Entry("plain.txt", "12345")).Add(quoted).Build());

  Outcome text = Crateload(dir, {"list", archive});
  EXPECT_EQ(text.status, 0);
  // Text columns are the index, the attributes in hex, the compressed and uncompressed sizes (5
  // each for "12345"), the write time and the name.
  EXPECT_TRUE(Contains(text.out, "    0  0x00000080          5          5  2004-03-15 10:30:44  plain.txt\n"))
      << text.out;
  EXPECT_TRUE(Contains(text.out, "    1  0x000000a0"));

  Outcome json = Crateload(dir, {"list", "--json", archive});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out.front(), '[');
  // JSON escapes both the quotes and the backslash of the name: say "hi"\now.txt becomes say
  // \"hi\"\\now.txt inside the string.
  EXPECT_TRUE(Contains(json.out, "\"name\": \"say \\\"hi\\\"\\\\now.txt\""));
  // JSON gives each time as one raw integer where the text form prints it formatted; here the
  // write, access and creation times all carry the same value.
  EXPECT_TRUE(Contains(json.out,
                       "{\"index\": 0, \"name\": \"plain.txt\", \"attributes\": 128, \"compressedSize\": 5, "
                       "\"uncompressedSize\": 5, \"writeTime\": 127238202440000000, \"accessTime\": "
                       "127238202440000000, \"creationTime\": 127238202440000000}"));
}

// Each writer's way with names beyond ASCII, read for their true
// characters: Python's zipfile flags UTF-8 (bit 11), Info-ZIP zip on Linux
// leaves UTF-8 unflagged (made by Unix), a DOS writer used code page 437.
TEST(CrateloadCli, ListsAndExtractsTheTrueCharactersOfEachWritersNames) {
  // The expected name is given as UTF-8 bytes, the form that both list outputs must print whatever
  // encoding the writer used.
  const std::string unicode = "M\xc3\xbcller \xce\x94 \xe6\xbc\xa2\xe5\xad\x97.txt";
  struct {
    const char* archive;
    std::string name;
  } cases[] = {
      {"python.zip", unicode},
      {"infozip.zip", unicode},
      {"cp437.zip", "caf\xc3\xa9.txt"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // These archives come from testdata\names, relative to the working directory of the test.
    std::string archive = std::string("testdata\\names\\") + c.archive;
    Outcome json = Crateload(dir, {"list", "--json", archive});
    EXPECT_EQ(json.status, 0) << c.archive << json.err;
    EXPECT_TRUE(Contains(json.out, "\"name\": \"" + c.name + "\"")) << c.archive << ": " << json.out;
    Outcome text = Crateload(dir, {"list", archive});
    EXPECT_TRUE(Contains(text.out, "  " + c.name + "\n")) << c.archive << ": " << text.out;
    // Each archive is extracted into its own directory under dir, named after the archive file.
    std::string target = dir.File(c.archive);
    ASSERT_EQ(Crateload(dir, {"extract", archive, target}).status, 0) << c.archive;
    // By its characters, which on Windows only the wide calls name.
    EXPECT_NE(fixtures::AttributesWide(fixtures::WidePathBelow(target, c.name)), INVALID_FILE_ATTRIBUTES) << c.archive;
  }
}

// Nothing in a name may turn the terminal's text around or hide in it: C1
// controls, bidirectional overrides and isolates, and bytes that are no
// UTF-8 are shown as escapes; --json carries the characters themselves.
TEST(CrateloadCli, ListShowsHiddenCharactersAsEscapes) {
  // Each case holds the name as stored, its form in the text listing, and its form in the JSON
  // listing.
  struct {
    const char* name;
    const char* shown;
    const char* json;
  } cases[] = {
      {"evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe", "evil\xe2\x80\xaetxt.exe"},
      {"iso\xe2\x81\xa6late\xe2\x81\xa9", "iso\\u2066late\\u2069", "iso\xe2\x81\xa6late\xe2\x81\xa9"},
      {"c1\xc2\x9b" "31m", "c1\\u009b31m", "c1\xc2\x9b" "31m"},
      {"raw\x9b" "31m", "raw\\x9b31m", "raw\\udc9b31m"},
      {"ok \xc3\xa9\xf0\x9f\x98\x80", "ok \xc3\xa9\xf0\x9f\x98\x80", "ok \xc3\xa9\xf0\x9f\x98\x80"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    ZipEntry flagged = Entry(c.name, "x");
    // The 0x0800 flag marks the name as UTF-8, so the bytes are judged as UTF-8 and escaped only
    // where needed.
    flagged.flags = 0x0800;
    // The same archive path is rewritten for every case, so each run lists a single entry.
    std::string archive = dir.File("names.zip");
    WriteFileBytes(archive, ZipBuilder().Add(flagged).Build());
    Outcome text = Crateload(dir, {"list", archive});
    // Two spaces come before the name column; the escaped form must be the whole name, up to the
    // newline.
    EXPECT_TRUE(Contains(text.out, std::string("  ") + c.shown + "\n")) << c.shown << ": " << text.out;
    Outcome json = Crateload(dir, {"list", "--json", archive});
    EXPECT_TRUE(Contains(json.out, std::string("\"name\": \"") + c.json + "\"")) << c.json << ": " << json.out;
  }
}

// Every name that would leave the target is refused one by one: a parent step, a parent step after
// a subdirectory, an absolute path, a rooted path, a drive-relative path, and the reserved device
// name con. Extraction goes on with the entries that stay inside.
TEST(CrateloadCli, ExtractRefusesNamesThatLeaveTheDirectoryAndGoesOn) {
  TempDir dir;
  ZipEntry folder = Entry("good/", "");
  folder.externalAttributes = 0x41ED0010;
  std::string archive = dir.File("hostile.zip");
  std::string absolute = dir.File("absolute.txt");
  WriteFileBytes(archive, ZipBuilder()
                              .Add(Entry("../evil.txt", "x"))
                              .Add(folder)
                              .Add(Entry("sub/../../evil2.txt", "x"))
                              .Add(Entry(absolute, "x"))
                              .Add(Entry("/rooted.txt", "x"))
                              .Add(Entry("C:drive.txt", "x"))
                              .Add(Entry("good/con.txt", "x"))
                              .Add(Entry("good/ok.txt", "fine"))
                              .Build());
  std::string target = dir.File("target");
  Outcome run = Crateload(dir, {"extract", archive, target});
  // Status is 1 because entries were refused, yet good/ok.txt is still written.
  EXPECT_EQ(run.status, 1);
  for (const std::string& name : {std::string("../evil.txt"), std::string("sub/../../evil2.txt"), absolute,
                                  std::string("/rooted.txt"), std::string("C:drive.txt"), std::string("good/con.txt")}) {
    EXPECT_TRUE(Contains(run.err, "crateload: " + name + ": refused")) << name;
  }
  EXPECT_EQ(ReadFileBytes(target + "\\good\\ok.txt"), "fine");
  // If "../" were followed from target, these files would land in dir itself.
  EXPECT_FALSE(Exists(dir.File("evil.txt")));
  EXPECT_FALSE(Exists(dir.File("evil2.txt")));
  // The absolute name points at dir's absolute.txt, which must never be created.
  EXPECT_FALSE(Exists(absolute));
}

TEST(CrateloadCli, ReportsEachFailingEntryInWordsThenItsCode) {
  TempDir dir;
  ZipEntry corrupt = Entry("bad.txt", "these bytes do not match");
  // A stored CRC-32 of 1 does not match the entry's data, so only this entry fails.
  corrupt.crc = 1;
  std::string archive = dir.File("corrupt.zip");
  WriteFileBytes(archive, ZipBuilder().Add(Entry("one.txt", "1")).Add(corrupt).Add(Entry("two.txt", "2")).Build());

  Outcome extract = Crateload(dir, {"extract", archive, dir.File("out")});
  EXPECT_EQ(extract.status, 1);
  // stderr holds exactly one line: the other two entries extract without a word. The message gives
  // the reason in words, then the result code's name in parentheses.
  EXPECT_EQ(extract.err,
            "crateload: bad.txt: its data are corrupt, cut short or fail their CRC-32, or writing them failed "
            "(ResultUnpackFailed)\n");
  // Extraction goes on past the bad entry to the one after it.
  EXPECT_EQ(ReadFileBytes(dir.File("out\\two.txt")), "2");

  Outcome verify = Crateload(dir, {"verify", archive});
  EXPECT_EQ(verify.status, 1);
  // Verify reports the same entry with a code of its own, and without the clause about writing.
  EXPECT_EQ(verify.err, "crateload: bad.txt: its data are corrupt, cut short or fail their CRC-32 (ResultMemoryUnpackFailed)\n");

  WriteFileBytes(dir.File("good.zip"), ZipBuilder().Add(Entry("one.txt", "1")).Build());
  Outcome good = Crateload(dir, {"verify", dir.File("good.zip")});
  EXPECT_EQ(good.status, 0);
  // A clean verify prints its entry count on stdout.
  EXPECT_EQ(good.out, "1 entries OK\n");
}

TEST(CrateloadCli, SaysWhyAnArchiveCannotBeRead) {
  TempDir dir;
  WriteFileBytes(dir.File("not.zip"), "not an archive at all");
  std::string cut = ZipBuilder().Add(Entry("one.txt", "1")).Build();
  // A file that is not an archive and one cut short both get the same sentence.
  WriteFileBytes(dir.File("cut.zip"), cut.substr(0, cut.size() - 16));  // inside the end record
  struct {
    std::string file;
    std::string message;
  } cases[] = {
      {"not.zip", "not a ZIP archive, or its end record is damaged (ResultCannotOpenFile)\n"},
      {"cut.zip", "not a ZIP archive, or its end record is damaged (ResultCannotOpenFile)\n"},
      // The platform's own reason, whatever its words.
      {"missing.zip", "cannot open the file: "},
  };
  for (const auto& c : cases) {
    // list and verify must fail the same way, with exit 1 and nothing on stdout.
    for (const char* command : {"list", "verify"}) {
      Outcome run = Crateload(dir, {command, dir.File(c.file)});
      EXPECT_EQ(run.status, 1) << command << " " << c.file;
      EXPECT_TRUE(Contains(run.err, "crateload: " + dir.File(c.file) + ": " + c.message)) << run.err;
      EXPECT_EQ(run.out, "") << command << " " << c.file;
    }
  }
  Outcome missing = Crateload(dir, {"list", dir.File("missing.zip")});
  // The message for the missing file is longer than its prefix ending in "cannot open the file: ",
  // so the platform's reason is not empty.
  EXPECT_GT(missing.err.size(), ("crateload: " + dir.File("missing.zip") + ": cannot open the file: \n").size());
}

// The current directory of the test process must be the same after an extract that creates the
// nested directory out\x.
TEST(CrateloadCli, ExtractKeepsTheCurrentDirectory) {
  TempDir dir;
  char before[MAX_PATH], after[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, before);
  WriteFileBytes(dir.File("a.zip"), ZipBuilder().Add(Entry("x/y.txt", "y")).Build());
  EXPECT_EQ(Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")}).status, 0);
  GetCurrentDirectoryA(MAX_PATH, after);
  EXPECT_STREQ(before, after);
  // The entry's subdirectory was still made below the target.
  EXPECT_EQ(ReadFileBytes(dir.File("out\\x\\y.txt")), "y");
}
