// crateload pack and the installer's version information: written from the
// options, copied from the payload's setup program (the options replacing
// single fields), none without either; shown by list and verify; refused
// before anything is written when it cannot be made. And the limits of what
// an installer carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crateload/pack_limits.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"
#include "peimage/version_info.h"
#include "tests/support/crateload_runner.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_files.h"
#include "tests/support/zip_builder.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

using fixtures::Contains;
using fixtures::CrateloadOutcome;
using fixtures::Entry;
using fixtures::Exists;
using fixtures::ReadFileBytes;
using fixtures::TempDir;
using fixtures::WriteFileBytes;
using fixtures::ZipBuilder;
using namespace pe_format;

namespace {

// A German setup program's version information, as its own build made it.
std::string SetupProgramVersion() {
  pe::VersionInfo info = pe::NewApplicationVersionInfo();
  info.language = 0x0407;
  info.codePage = 1252;
  pe::ParseVersionNumber("3.2.1.77", &info.fileVersion);
  pe::ParseVersionNumber("3.2", &info.productVersion);
  info.SetText("CompanyName", "Kisten GmbH");
  info.SetText("ProductName", "Kistenpacker");
  info.SetText("ProductVersion", "3.2");
  info.SetText("OriginalFilename", "qxsetup.exe");
  std::string data;
  // ASSERT_* cannot be used in a function that returns a value, so a failed build is only reported
  // and data is returned as BuildVersionInfo left it.
  EXPECT_EQ(pe::BuildVersionInfo(info, &data), pe::VersionBuild::Ok);
  return data;
}

class PackVersion : public testing::Test {
 protected:
  // The setup program starts as a plain file with no resources, so nothing is copied until
  // GiveTheSetupProgramVersionInformation replaces it; it and readme.txt are the two entries that
  // verify counts.
  void SetUp() override {
    WriteFileBytes(Stub(), fixtures::StubLikeImage().Build());
    ASSERT_TRUE(CreateDirectoryA(Folder().c_str(), nullptr));
    WriteFileBytes(Folder() + "\\qxsetup.exe", "MZ a setup program without resources");
    WriteFileBytes(Folder() + "\\readme.txt", "read me");
  }
  std::string Stub() const { return dir_.File("stub.exe"); }
  std::string Folder() const { return dir_.File("payload"); }
  std::string Out() const { return dir_.File("setup.exe"); }
  // Overwrites the plain setup program with an image that holds version resource 1 in language
  // 0x0407, built from SetupProgramVersion.
  void GiveTheSetupProgramVersionInformation() {
    WriteFileBytes(Folder() + "\\qxsetup.exe",
                   fixtures::PeBuilder().Resource(kTypeVersion, 1, SetupProgramVersion(), 0x0407).Build());
  }

  // Every run writes the same Out() from the same folder and stub, with the options after the
  // fixed arguments, so a later Pack in a test replaces the earlier installer and Version reads
  // the newest one.
  CrateloadOutcome Pack(std::vector<std::string> options) {
    std::vector<std::string> args = {"pack", Folder(), "-o", Out(), "--stub", Stub()};
    args.insert(args.end(), options.begin(), options.end());
    return fixtures::Crateload(dir_, args);
  }

  // The installer's version resource, read back; false when it has none.
  bool Version(pe::VersionInfo* info, uint16_t* language = nullptr) {
    // A failed Read is only reported; the lookup still runs on whatever the image holds.
    std::string bytes = ReadFileBytes(Out());
    pe::PeImage image;
    EXPECT_EQ(image.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), pe::PeResult::Ok);
    // Only version resource 1 is looked at; language receives the resource directory's language,
    // which is separate from the language inside the version data.
    const pe::Resource* resource = image.Find(kTypeVersion, 1);
    if (!resource) return false;
    if (language) *language = resource->language;
    EXPECT_TRUE(pe::ReadVersionInfo(resource->data, info));
    return true;
  }

  // Absence becomes the string "(none)", so EXPECT_EQ can check that a field is missing.
  static std::string Text(const pe::VersionInfo& info, const char* key) {
    const std::string* text = info.Text(key);
    return text ? *text : "(none)";
  }

  TempDir dir_;
};

}  // namespace

TEST_F(PackVersion, IsWrittenFromTheOptionsAndShownByListAndVerify) {
  CrateloadOutcome made = Pack({"--product-name", "Crate App", "--product-version", "2.1", "--company", "Crate Co",
                                "--description", "Crate App Setup", "--copyright", "(c) 2026 Crate Co"});
  ASSERT_EQ(made.status, 0) << made.err;
  pe::VersionInfo info;
  // 0xFFFF is not the expected value, so the check below proves that Version stored a language.
  uint16_t language = 0xFFFF;
  ASSERT_TRUE(Version(&info, &language));
  // The directory entry is language neutral, while the version block inside names US English and
  // the Unicode code page.
  EXPECT_EQ(language, kLanguageNeutral);
  EXPECT_EQ(info.language, kLanguageUsEnglish);
  EXPECT_EQ(info.codePage, kCodePageUnicode);
  EXPECT_EQ(pe::VersionText(info.productVersion), "2.1.0.0");
  EXPECT_EQ(pe::VersionText(info.fileVersion), "2.1.0.0");  // the product's, when not given
  EXPECT_EQ(info.fileType, kFixedFileTypeApp);
  EXPECT_EQ(Text(info, "ProductName"), "Crate App");
  EXPECT_EQ(Text(info, "ProductVersion"), "2.1");
  EXPECT_EQ(Text(info, "FileVersion"), "2.1");
  EXPECT_EQ(Text(info, "CompanyName"), "Crate Co");
  EXPECT_EQ(Text(info, "FileDescription"), "Crate App Setup");
  EXPECT_EQ(Text(info, "LegalCopyright"), "(c) 2026 Crate Co");
  // Taken from the -o name, setup.exe, since no option sets it.
  EXPECT_EQ(Text(info, "OriginalFilename"), "setup.exe");

  CrateloadOutcome listed = fixtures::Crateload(dir_, {"list", Out()});
  // list and verify are separate commands run on the written installer; keys are padded into one
  // column before their values.
  EXPECT_TRUE(Contains(listed.out, "version information:\n  file version     2.1.0.0\n")) << listed.out;
  EXPECT_TRUE(Contains(listed.out, "  ProductName      Crate App\n")) << listed.out;
  CrateloadOutcome verified = fixtures::Crateload(dir_, {"verify", Out()});
  // verify prints the entry count (qxsetup.exe and readme.txt) before the version block.
  EXPECT_TRUE(Contains(verified.out, "2 entries OK\nversion information:\n")) << verified.out;
  EXPECT_TRUE(Contains(verified.out, "  OriginalFilename setup.exe\n")) << verified.out;

  // A second pack replaces the first installer: the file version given outright wins over the
  // product's, and ProductName, not given this time, is absent.
  ASSERT_EQ(Pack({"--product-version", "2.1", "--file-version", "2.1.0.77"}).status, 0);
  ASSERT_TRUE(Version(&info));
  EXPECT_EQ(pe::VersionText(info.fileVersion), "2.1.0.77");
  EXPECT_EQ(Text(info, "FileVersion"), "2.1.0.77");
  EXPECT_EQ(Text(info, "ProductName"), "(none)");
}

TEST_F(PackVersion, IsCopiedFromTheSetupProgramWithTheOptionsOverSingleFields) {
  GiveTheSetupProgramVersionInformation();
  ASSERT_EQ(Pack({}).status, 0);
  pe::VersionInfo info;
  ASSERT_TRUE(Version(&info));
  // With no options, the language and code page come from the setup program and not from the
  // defaults checked in the test above.
  EXPECT_EQ(info.language, 0x0407);
  EXPECT_EQ(info.codePage, 1252);
  EXPECT_EQ(pe::VersionText(info.fileVersion), "3.2.1.77");
  EXPECT_EQ(Text(info, "CompanyName"), "Kisten GmbH");
  EXPECT_EQ(Text(info, "ProductName"), "Kistenpacker");
  EXPECT_EQ(Text(info, "OriginalFilename"), "setup.exe");  // the installer's name, not the setup program's

  ASSERT_EQ(Pack({"--company", "Crate Co", "--product-version", "3.3"}).status, 0);
  ASSERT_TRUE(Version(&info));
  EXPECT_EQ(Text(info, "CompanyName"), "Crate Co");
  EXPECT_EQ(Text(info, "ProductName"), "Kistenpacker");
  EXPECT_EQ(Text(info, "ProductVersion"), "3.3");
  EXPECT_EQ(pe::VersionText(info.productVersion), "3.3.0.0");
  EXPECT_EQ(pe::VersionText(info.fileVersion), "3.3.0.0");

  // From a ready archive as from a folder.
  WriteFileBytes(dir_.File("ready.zip"), ZipBuilder()
                                             .Add(Entry("QXSETUP.EXE", ReadFileBytes(Folder() + "\\qxsetup.exe")))
                                             .Build());
  // The archive names the setup program in upper case and it is still found; its version
  // information comes out the same as from the folder.
  CrateloadOutcome made =
      fixtures::Crateload(dir_, {"pack", dir_.File("ready.zip"), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_TRUE(Version(&info));
  EXPECT_EQ(Text(info, "ProductName"), "Kistenpacker");
}

TEST_F(PackVersion, IsNoneWithoutOptionsOrASetupProgramThatHasOne) {
  ASSERT_EQ(Pack({}).status, 0);
  pe::VersionInfo info;
  // The setup program here has no resources and no option is given, so the installer gets no
  // version resource.
  EXPECT_FALSE(Version(&info));
  CrateloadOutcome verified = fixtures::Crateload(dir_, {"verify", Out()});
  // With no version information, verify prints only the entry count.
  EXPECT_EQ(verified.out, "2 entries OK\n");
}

TEST_F(PackVersion, WhatCannotBeMadeIsRefusedBeforeAnythingIsWritten) {
  // The setup program has version information, so each refusal happens even with fields to copy.
  GiveTheSetupProgramVersionInformation();
  struct Case {
    std::vector<std::string> options;
    const char* says;
  };
  // Each case must fail with status 1, name its reason, say that nothing was written and leave no
  // output file. 65536 is one past the largest 16-bit version part, and 40000 characters take
  // 80000 bytes as UTF-16, over the 65535-byte limit.
  for (const Case& c : std::vector<Case>{
           {{"--product-version", "2.1-beta"}, "--product-version must be one to four numbers"},
           {{"--product-version", "2.1", "--file-version", "1.2.3.4.5"}, "--file-version must be one to four numbers"},
           {{"--file-version", "65536"}, "not \"65536\""},
           {{"--description", std::string(40000, 'd')}, "too long: a version resource holds at most 65535 bytes"},
           {{"--company", "\xFF\xFE"}, "a version text is not UTF-8"}}) {
    CrateloadOutcome run = Pack(c.options);
    EXPECT_EQ(run.status, 1) << c.says;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    EXPECT_TRUE(Contains(run.err, "nothing was written")) << run.err;
    EXPECT_FALSE(Exists(Out())) << c.says;
  }
  // Texts that fit alone but not with the setup program's.
  CrateloadOutcome run = Pack({"--description", std::string(32600, 'd')});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "too long")) << run.err;
  EXPECT_FALSE(Exists(Out()));
  EXPECT_EQ(Pack({"--description", std::string(30000, 'd')}).status, 0);
}

// Each bound is accepted exactly and refused one above it: 0xFFFFFFFF against 0x100000000 bytes,
// 65535 against 65536 files.
TEST(PackLimits, EachHoldsUpToItsBoundAndNamesItAbove) {
  EXPECT_EQ(PayloadSizeProblem(pack_limits::kLargestPayload), "");
  EXPECT_TRUE(Contains(PayloadSizeProblem(pack_limits::kLargestPayload + 1), "more than the 1.50 GiB an installer can carry"));
  EXPECT_EQ(FileSizeProblem(0xFFFFFFFFull), "");
  EXPECT_TRUE(Contains(FileSizeProblem(0x100000000ull), "must stay below 4 GiB"));
  EXPECT_EQ(FileCountProblem(65535), "");
  EXPECT_TRUE(Contains(FileCountProblem(65536), "at most 65535"));
}

#if !defined(_WIN32)
// A sparse file of 4 GiB costs nothing on Linux; Windows would write it.
TEST_F(PackVersion, AFileOfFourGibibytesIsRefusedFromTheListing) {
  // truncate needs the native path with '/', while WriteFileBytes takes the backslash form used
  // for the payload; the file is first made empty, then extended to 0x100000000 bytes, one past
  // the per-file bound.
  std::string native = dir_.path() + "/payload/huge.bin";
  WriteFileBytes(Folder() + "\\huge.bin", "");
  ASSERT_EQ(truncate(native.c_str(), 0x100000000ll), 0);
  CrateloadOutcome run = Pack({});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "huge.bin: refused, the file has 4294967296 bytes")) << run.err;
  EXPECT_FALSE(Exists(Out()));
}
#endif
