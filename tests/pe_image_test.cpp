// The PE reader and writer of crateload pack: images built by the fixture
// writer, changed and read back; hostile images refused with a code.
#include "peimage/pe_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/little_endian.h"
#include "common/size_limit.h"
#include "peimage/checksum_sum.h"
#include "peimage/image_files.h"
#include "peimage/memory_sink.h"
#include "peimage/pe_format.h"
#include "tests/support/pe_builder.h"
#include "tests/support/zip_builder.h"

using fixtures::PeBuilder;
using fixtures::PeLayout;
using fixtures::PutU16;
using fixtures::PutU32;
using pe::PeImage;
using pe::PeResult;
using namespace pe_format;

namespace {

PeResult ReadImage(const std::string& bytes, PeImage* image) {
  return image->Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

PeImage ReadBack(const std::string& bytes) {
  PeImage image;
  EXPECT_EQ(ReadImage(bytes, &image), PeResult::Ok);
  return image;
}

uint32_t Field(const std::string& bytes, size_t at) {
  return LoadLittleEndian32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

pe::ResourceKey Named(const char16_t* text) {
  pe::ResourceKey key;
  key.isString = true;
  key.name = text;
  return key;
}

// A resource named by a string, added to a good image.
void AddNamedResource(PeBuilder& builder) {
  builder.resources.push_back(
      pe::Resource{pe::ResourceKey::Id(kTypeRcdata), Named(u"PAYLOAD"), kLanguageUsEnglish, 0, "named"});
}

// "type/name/language=size" for each resource, in directory order.
std::vector<std::string> Listing(const PeImage& image) {
  std::vector<std::string> lines;
  for (const pe::Resource& r : image.Resources()) {
    lines.push_back(std::to_string(r.type.id) + "/" + std::to_string(r.name.id) + "/" + std::to_string(r.language) +
                    "=" + std::to_string(r.data.size()));
  }
  return lines;
}

// Windows finds a resource by a binary search of one kind of a table's
// entries: names among the first NumberOfNamedEntries, identifiers among the
// NumberOfIdEntries after them. A table whose counts disagree with the
// kinds of its entries hides them from Windows, though a reader that adds
// the two counts (ours, pefile) sees nothing wrong. Checks every table of
// the image's resource directory: named entries first, as many as its
// count says, then identifiers in ascending order. Returns the entries seen.
size_t ExpectTablesAsWindowsReadsThem(const std::string& bytes) {
  const uint8_t* image = reinterpret_cast<const uint8_t*>(bytes.data());
  uint32_t optional = LoadLittleEndian32(image + kPeOffsetField) + 4 + kFileHeaderSize;
  uint32_t rva = LoadLittleEndian32(image + optional + kOptionalDataDirectories + kDirectoryResource * 8);
  size_t directory = 0, length = 0;
  PeImage read = ReadBack(bytes);
  for (const pe::Section& section : read.Sections()) {
    if (section.virtualAddress == rva) directory = section.rawOffset, length = section.rawSize;
  }
  EXPECT_NE(directory, 0u) << "no section starts at the resource directory";
  size_t seen = 0;
  std::vector<std::pair<uint32_t, int>> tables = {{0, 0}};  // offset in the directory, level
  while (!tables.empty() && directory != 0) {
    uint32_t at = tables.back().first;
    int level = tables.back().second;
    tables.pop_back();
    if (at + kResourceTableSize > length) {
      ADD_FAILURE() << "table at " << at << " outside the directory";
      continue;
    }
    const uint8_t* table = image + directory + at;
    uint32_t named = LoadLittleEndian16(table + 12), ids = LoadLittleEndian16(table + 14);
    uint32_t previousId = 0;
    for (uint32_t i = 0; i < named + ids && at + kResourceTableSize + (i + 1) * kResourceEntrySize <= length; ++i) {
      const uint8_t* entry = table + kResourceTableSize + i * kResourceEntrySize;
      uint32_t key = LoadLittleEndian32(entry), target = LoadLittleEndian32(entry + 4);
      bool isName = key & kResourceHighBit;
      EXPECT_EQ(isName, i < named) << "table at " << at << " (level " << level << "), entry " << i << " of " << named
                                   << " named and " << ids << " ids";
      if (!isName) {
        EXPECT_TRUE(i == named || key > previousId) << "ids out of order: table at " << at << ", entry " << i;
        previousId = key;
      }
      if (level < kResourceLevels - 1) tables.emplace_back(target & ~kResourceHighBit, level + 1);
      ++seen;
    }
  }
  return seen;
}

}  // namespace

TEST(PeImage, ReadsTheSectionsAndTheResourceTree) {
  std::string bytes = fixtures::StubLikeImage().Build();
  PeImage image;
  ASSERT_EQ(ReadImage(bytes, &image), PeResult::Ok);
  ASSERT_EQ(image.Sections().size(), 3u);
  EXPECT_EQ(image.Sections()[0].name, ".text");
  EXPECT_EQ(image.Sections()[1].name, ".rsrc");
  EXPECT_EQ(image.Sections()[2].name, ".reloc");
  EXPECT_EQ(Listing(image), (std::vector<std::string>{"2/101/1033=88", "3/1/1033=296", "3/2/1033=168",
                                                       "14/1/1033=34", "24/1/1033=32"}));
  EXPECT_FALSE(image.HasCertificate());
  size_t offset = 0, length = 0;
  ASSERT_TRUE(pe::FindResourceBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kTypeIcon, 2, &offset,
                                    &length));
  EXPECT_EQ(bytes.substr(offset, length), std::string(168, 'j'));
  EXPECT_FALSE(pe::FindResourceBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kTypeRcdata, 1,
                                     &offset, &length));
}

// Resources replaced or added, the image written and read back: everything
// else stays, and the headers agree with the new layout.
struct RewriteCase {
  const char* what;
  size_t payload;  // bytes of the RT_RCDATA 1 added
  bool certificate;
  std::string overlay;
};

// A stub whose header understates its initialized data: the field shrinks
// with the resources to nothing, never wrapping round to 4 GiB.
TEST(PeWrite, TheInitializedDataNeverWrapRound) {
  PeBuilder builder = fixtures::StubLikeImage();
  builder.Resource(kTypeRcdata, 7, std::string(5000, 'r'));
  PeLayout layout;
  std::string original = builder.Build(&layout);
  PutU32(original, layout.optionalHeader + kOptionalSizeOfInitializedData, 0x200);
  PeImage image;
  ASSERT_EQ(ReadImage(original, &image), PeResult::Ok);
  image.SetResource(kTypeRcdata, 7, "r", kLanguageUsEnglish);
  std::string written;
  ASSERT_EQ(image.Write(&written), PeResult::Ok);
  EXPECT_EQ(Field(written, layout.optionalHeader + kOptionalSizeOfInitializedData), 0u);
}

class PeRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(PeRewrite, KeepsEverythingElseAndMakesTheHeadersAgree) {
  const RewriteCase& c = GetParam();
  PeBuilder builder = fixtures::StubLikeImage();
  if (c.certificate) builder.certificate = std::string(600, 'S');
  builder.overlay = c.overlay;
  PeLayout before;
  std::string original = builder.Build(&before);
  PeImage image;
  ASSERT_EQ(ReadImage(original, &image), PeResult::Ok);
  EXPECT_EQ(image.HasCertificate(), c.certificate);
  std::string payload(c.payload, 'z');
  for (size_t i = 0; i < payload.size(); i += 7) payload[i] = static_cast<char>(i);
  image.SetResource(kTypeRcdata, 1, payload, kLanguageUsEnglish);
  image.SetResource(kTypeBitmap, 101, std::string(300, 'B'), kLanguageUsEnglish);
  std::string written;
  ASSERT_EQ(image.Write(&written), PeResult::Ok);
  // 5 types, 6 names, one language each.
  EXPECT_EQ(ExpectTablesAsWindowsReadsThem(written), 17u);

  PeImage again;
  ASSERT_EQ(ReadImage(written, &again), PeResult::Ok);
  EXPECT_EQ(Listing(again), (std::vector<std::string>{"2/101/1033=300", "3/1/1033=296", "3/2/1033=168",
                                                       "10/1/1033=" + std::to_string(c.payload), "14/1/1033=34",
                                                       "24/1/1033=32"}));
  // The added payload took its place in the directory's order before writing, too.
  EXPECT_EQ(Listing(image), Listing(again));
  EXPECT_EQ(again.Find(kTypeRcdata, 1)->data, payload);
  EXPECT_EQ(again.Find(kTypeIcon, 1)->data, std::string(296, 'i'));
  EXPECT_FALSE(again.HasCertificate());

  // The headers and the code section are as they were, byte for byte, but for
  // the fields that describe the new layout.
  const std::vector<pe::Section>& sections = again.Sections();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(written.substr(sections[0].rawOffset, sections[0].rawSize),
            original.substr(image.Sections()[0].rawOffset, image.Sections()[0].rawSize));
  EXPECT_EQ(sections[1].virtualAddress, image.Sections()[1].virtualAddress);
  // The relocations moved with the grown section and their directory with them.
  EXPECT_EQ(sections[2].virtualAddress, (sections[1].virtualAddress + sections[1].virtualSize + 0xFFF) & ~0xFFFu);
  EXPECT_EQ(sections[2].rawOffset, sections[1].rawOffset + sections[1].rawSize);
  EXPECT_EQ(written.substr(sections[2].rawOffset, builder.relocations.size()), builder.relocations);
  uint32_t directories = before.optionalHeader + kOptionalDataDirectories;
  EXPECT_EQ(Field(written, directories + kDirectoryBaseRelocation * 8), sections[2].virtualAddress);
  EXPECT_EQ(Field(written, directories + kDirectoryResource * 8 + 4), sections[1].virtualSize);
  EXPECT_EQ(Field(written, directories + kDirectoryCertificate * 8), 0u);
  EXPECT_EQ(Field(written, directories + kDirectoryCertificate * 8 + 4), 0u);
  EXPECT_EQ(Field(written, before.optionalHeader + kOptionalSizeOfImage),
            (sections[2].virtualAddress + sections[2].virtualSize + 0xFFF) & ~0xFFFu);
  uint32_t initialized = sections[1].rawSize + sections[2].rawSize;
  EXPECT_EQ(Field(written, before.optionalHeader + kOptionalSizeOfInitializedData), initialized);
  EXPECT_EQ(sections[1].rawSize % 0x200, 0u);
  EXPECT_EQ(again.Checksum(), pe::PeChecksum(reinterpret_cast<const uint8_t*>(written.data()), written.size(),
                                            before.optionalHeader + kOptionalCheckSum));
  // Bytes after the sections stay after them; a certificate goes.
  uint32_t end = sections[2].rawOffset + sections[2].rawSize;
  EXPECT_EQ(written.substr(end), c.overlay);
}

INSTANTIATE_TEST_SUITE_P(Cases, PeRewrite,
                         testing::Values(RewriteCase{"SmallPayload", 100, false, ""},
                                         RewriteCase{"PayloadOfSeveralPages", 70000, false, ""},
                                         RewriteCase{"SignedStub", 5000, true, ""},
                                         // A multiple of 8, so no padding sits before the certificate.
                                         RewriteCase{"BytesAfterTheSections", 5000, true, std::string(40, 'o')}),
                         [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.what); });

TEST(PeImage, EveryWrittenTableListsItsNamesThenItsIdsAsItsCountsSay) {
  // Types and names of both kinds, in the section the fixture's writer
  // builds and in the image written again around a new payload.
  PeBuilder builder = fixtures::StubLikeImage();
  AddNamedResource(builder);
  builder.resources.push_back(pe::Resource{Named(u"CUSTOM"), pe::ResourceKey::Id(7), 0, 0, "seven"});
  builder.resources.push_back(pe::Resource{Named(u"CUSTOM"), Named(u"B"), 0, 0, "b"});
  builder.resources.push_back(pe::Resource{Named(u"CUSTOM"), Named(u"A"), 0x407, 0, "a"});
  std::string built = builder.Build();
  // 6 types, 9 names, a language each; then one name and language more.
  EXPECT_EQ(ExpectTablesAsWindowsReadsThem(built), 24u);
  PeImage image = ReadBack(built);
  image.SetResource(kTypeRcdata, 1, "payload", kLanguageUsEnglish);
  std::string written;
  ASSERT_EQ(image.Write(&written), PeResult::Ok);
  EXPECT_EQ(ExpectTablesAsWindowsReadsThem(written), 26u);
}

TEST(PeImage, ReplacingKeepsOneLanguageAndRemovingTakesThemAll) {
  PeBuilder builder = fixtures::StubLikeImage();
  builder.Resource(kTypeRcdata, 1, "old", 0).Resource(kTypeRcdata, 1, "old too", 0x407);
  PeImage image;
  ASSERT_EQ(ReadImage(builder.Build(), &image), PeResult::Ok);
  image.SetResource(kTypeRcdata, 1, "new", kLanguageUsEnglish);
  EXPECT_EQ(image.Find(kTypeRcdata, 1)->data, "new");
  EXPECT_EQ(image.Find(kTypeRcdata, 1)->language, 0);
  image.RemoveResource(kTypeIcon, 1);
  EXPECT_EQ(image.Find(kTypeIcon, 1), nullptr);
  EXPECT_EQ(image.FreeId(kTypeIcon), 1);
  EXPECT_EQ(image.FreeId(kTypeIcon, 1), 3);
  size_t count = 0;
  for (const pe::Resource& r : image.Resources()) count += r.type.id == kTypeRcdata;
  EXPECT_EQ(count, 1u);
}

TEST(PeImage, ADirectoryOutOfOrderIsReadInTheOrderItWillBeWritten) {
  PeLayout layout;
  std::string bytes = fixtures::StubLikeImage().Build(&layout);
  PeImage sorted;
  ASSERT_EQ(ReadImage(bytes, &sorted), PeResult::Ok);
  // The root table's first two type entries swapped.
  std::string first = bytes.substr(layout.resourceSection + 16, 8);
  bytes.replace(layout.resourceSection + 16, 8, bytes.substr(layout.resourceSection + 24, 8));
  bytes.replace(layout.resourceSection + 24, 8, first);
  PeImage swapped;
  ASSERT_EQ(ReadImage(bytes, &swapped), PeResult::Ok);
  EXPECT_EQ(Listing(swapped), Listing(sorted));
}

// Images that must be refused, each made by changing one thing of a good one.
struct HostileCase {
  const char* what;
  void (*change)(PeBuilder& builder);
  void (*poke)(std::string& bytes, const PeLayout& layout);
  PeResult read;   // what reading gives
  PeResult write;  // what writing gives, for images that read
};

class HostileImage : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileImage, IsRefusedWithItsCode) {
  const HostileCase& c = GetParam();
  PeBuilder builder = fixtures::StubLikeImage();
  if (c.change) c.change(builder);
  PeLayout layout;
  std::string bytes = builder.Build(&layout);
  if (c.poke) c.poke(bytes, layout);
  PeImage image;
  EXPECT_EQ(ReadImage(bytes, &image), c.read);
  size_t offset = 0, length = 0;
  EXPECT_EQ(pe::FindResourceBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kTypeBitmap, 101,
                                  &offset, &length),
            c.read == PeResult::Ok);
  if (c.read == PeResult::Ok) {
    std::string written;
    EXPECT_EQ(image.Write(&written), c.write);
  }
}

// The type table's first entry, pointed at `target` (an offset in the resource data).
void PointFirstType(std::string& bytes, const PeLayout& l, uint32_t target) {
  PutU32(bytes, l.resourceSection + 16 + 4, target);
}

// The resource directory's size cut to end `missing` characters before the
// end of that name's counted string.
void EndDirectoryInName(std::string& bytes, const PeLayout& l, uint32_t missing) {
  const std::string name("P\0A\0Y\0L\0O\0A\0D\0", 14);
  size_t at = bytes.find(name, l.resourceSection);
  ASSERT_NE(at, std::string::npos);
  PutU32(bytes, l.optionalHeader + kOptionalDataDirectories + kDirectoryResource * 8 + 4,
         static_cast<uint32_t>(at + name.size() - 2 * missing - l.resourceSection));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileImage,
    testing::Values(
        HostileCase{"NoDosSignature", nullptr, [](std::string& b, const PeLayout&) { b[0] = 'X'; }, PeResult::NotPe,
                    PeResult::Ok},
        HostileCase{"PeOffsetOutside", nullptr, [](std::string& b, const PeLayout&) { PutU32(b, 0x3C, 0x7FFFFFF0); },
                    PeResult::NotPe, PeResult::Ok},
        HostileCase{"WrongMachine", [](PeBuilder& b) { b.machine = 0x8664; }, nullptr, PeResult::WrongMachine,
                    PeResult::Ok},
        HostileCase{"Pe32Plus", [](PeBuilder& b) { b.optionalMagic = 0x20B; }, nullptr, PeResult::NotPe32, PeResult::Ok},
        HostileCase{"NoResourceSection", [](PeBuilder& b) { b.withResources = false; }, nullptr, PeResult::NoResources,
                    PeResult::Ok},
        HostileCase{"SectionOutsideTheFile", nullptr,
                    [](std::string& b, const PeLayout& l) { PutU32(b, l.sectionTable + 40 + 20, 0x7FFFFF00); },
                    PeResult::BadSections, PeResult::Ok},
        // The code section claims the resources' addresses too: which bytes
        // they are would depend on which section a reader asks first.
        HostileCase{"SectionsOverlapInMemory", nullptr,
                    [](std::string& b, const PeLayout& l) { PutU32(b, l.sectionTable + 8, 0x10000); },
                    PeResult::BadSections, PeResult::Ok},
        // The code section's data run into the resources' in the file:
        // rebuilding the resources would change the code.
        HostileCase{"SectionsOverlapInTheFile", nullptr,
                    [](std::string& b, const PeLayout& l) { PutU32(b, l.sectionTable + 16, 0x600); },
                    PeResult::BadSections, PeResult::Ok},
        // The code section's data start inside the headers: rewriting a
        // section after it would patch headers that are no longer there.
        HostileCase{"SectionDataInsideTheHeaders", nullptr,
                    [](std::string& b, const PeLayout& l) { PutU32(b, l.sectionTable + 20, 0x100); },
                    PeResult::BadSections, PeResult::Ok},
        HostileCase{"ResourceDirectoryOutsideItsSection", nullptr,
                    [](std::string& b, const PeLayout& l) { PointFirstType(b, l, 0x80000000u | 0x7FFFFF00u); },
                    PeResult::BadResources, PeResult::Ok},
        HostileCase{"ResourceTreeLoopsToTheRoot", nullptr,
                    [](std::string& b, const PeLayout& l) { PointFirstType(b, l, 0x80000000u); },
                    PeResult::BadResources, PeResult::Ok},
        HostileCase{"DataEntryWhereATableBelongs", nullptr,
                    [](std::string& b, const PeLayout& l) { PointFirstType(b, l, 0x40); }, PeResult::BadResources,
                    PeResult::Ok},
        HostileCase{"DataOutsideEverySection", nullptr,
                    [](std::string& b, const PeLayout& l) {
                      // The first data entry follows the tables: the root (4 types), the
                      // types' tables (5 names in all), the names' tables (one language each).
                      uint32_t tables = (16 + 4 * 8) + (4 * 16 + 5 * 8) + 5 * (16 + 8);
                      PutU32(b, l.resourceSection + tables, 0x7FFF0000);
                    },
                    PeResult::BadResources, PeResult::Ok},
        // A name's length counts UTF-16 units: one unit short of its
        // directory must be refused, as read in bytes it would pass.
        HostileCase{"NameEndsOneCharacterPastItsDirectory", AddNamedResource,
                    [](std::string& b, const PeLayout& l) { EndDirectoryInName(b, l, 1); }, PeResult::BadResources,
                    PeResult::Ok},
        HostileCase{"NameEndsWithItsDirectory", AddNamedResource,
                    [](std::string& b, const PeLayout& l) { EndDirectoryInName(b, l, 0); }, PeResult::Ok,
                    PeResult::Ok},
        HostileCase{"ASectionAfterTheRelocations", [](PeBuilder& b) { b.sectionAfterRelocations = true; }, nullptr,
                    PeResult::Ok, PeResult::SectionsCannotMove}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.what); });

TEST(PeImage, AnImageCutAtEveryLengthNeverReadsWrongly) {
  std::string bytes = fixtures::StubLikeImage().Build();
  for (size_t length = 0; length < bytes.size(); length += 7) {
    PeImage image;
    PeResult result = ReadImage(bytes.substr(0, length), &image);
    // Cut before the end of the last section's data, nothing reads.
    EXPECT_NE(result, PeResult::Ok) << length;
  }
}

// Pictures for the banner and the icon.

namespace {

std::string Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, size_t pixelBytes) {
  std::string file(54, '\0');
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, static_cast<uint32_t>(54 + pixelBytes));
  PutU32(file, 10, 54);
  PutU32(file, 14, 40);
  PutU32(file, 18, static_cast<uint32_t>(width));
  PutU32(file, 22, static_cast<uint32_t>(height));
  PutU16(file, 26, 1);
  PutU16(file, 28, bits);
  PutU32(file, 30, compression);
  return file + std::string(pixelBytes, 'p');
}

}  // namespace

TEST(BannerBitmap, TakesOnlyAnUncompressed24BitPictureWhoseHeaderTellsTheTruth) {
  std::string dib, why;
  // 3 by 2 pixels: rows of 9 bytes padded to 12.
  ASSERT_TRUE(pe::BitmapResourceFromBmp(Bmp(3, 2, 24, 0, 24), &dib, &why)) << why;
  EXPECT_EQ(dib.size(), 40u + 24);
  EXPECT_EQ(dib.substr(0, 4), std::string("\x28\0\0\0", 4));
  EXPECT_TRUE(pe::BitmapResourceFromBmp(Bmp(3, -2, 24, 0, 24), &dib, &why)) << "top-down";
  struct {
    std::string file;
    const char* why;
  } refused[] = {
      {Bmp(3, 2, 32, 0, 24), "a 32-bit picture, not a 24-bit one"},
      {Bmp(3, 2, 8, 0, 24), "a 8-bit picture, not a 24-bit one"},
      {Bmp(3, 2, 24, 1, 24), "a compressed picture"},
      {Bmp(3, 2, 24, 0, 23), "its header promises more than the file holds"},
      {Bmp(100000, 2, 24, 0, 24), "its size (100000 by 2) is no picture's"},
      {Bmp(3, 0, 24, 0, 24), "its size (3 by 0) is no picture's"},
      {"GIF89a", "not a BMP file"},
      {Bmp(3, 2, 24, 0, 24).substr(0, 50), "not a BMP file"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(pe::BitmapResourceFromBmp(c.file, &dib, &why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

TEST(IconFile, BecomesImagesAndAGroupThatNamesThem) {
  std::string ico("\0\0\1\0\2\0", 6);
  std::string first(40, 'a'), second(20, 'b');
  std::string entry1("\x20\x20\x10\0\1\0\4\0", 8), entry2("\x10\x10\x10\0\1\0\4\0", 8);
  entry1 += fixtures::Le32(40) + fixtures::Le32(38);
  entry2 += fixtures::Le32(20) + fixtures::Le32(78);
  ico += entry1 + entry2 + first + second;
  ASSERT_EQ(pe::IconImageCount(ico), 2u);
  pe::IconResources icon;
  std::string why;
  ASSERT_TRUE(pe::IconResourcesFromIco(ico, {7, 9}, &icon, &why)) << why;
  EXPECT_EQ(icon.images, (std::vector<std::string>{first, second}));
  ASSERT_EQ(icon.group.size(), 6u + 2 * 14);
  EXPECT_EQ(icon.group.substr(6, 12), entry1.substr(0, 12));
  EXPECT_EQ(LoadLittleEndian16(reinterpret_cast<const uint8_t*>(icon.group.data()) + 6 + 12), 7u);
  EXPECT_EQ(LoadLittleEndian16(reinterpret_cast<const uint8_t*>(icon.group.data()) + 20 + 12), 9u);
  // What pack reads back from a stub's group to remove its old images; an entry cut short names none.
  EXPECT_EQ(pe::IconGroupImageIds(icon.group), (std::vector<uint16_t>{7, 9}));
  EXPECT_EQ(pe::IconGroupImageIds(icon.group.substr(0, 6 + 14 + 13)), (std::vector<uint16_t>{7}));

  std::string outside = ico;
  PutU32(outside, 6 + 16 + 12, 0x7FFFFFF0);
  EXPECT_FALSE(pe::IconResourcesFromIco(outside, {7, 9}, &icon, &why));
  EXPECT_EQ(why, "picture 2 lies outside the file");
  EXPECT_EQ(pe::IconImageCount("not an icon"), 0u);
  EXPECT_FALSE(pe::IconResourcesFromIco(ico.substr(0, 20), {7, 9}, &icon, &why));
}

namespace {

// Streams its data in pieces of uneven sizes and writes the first bytes
// last, going back for them as a ZIP writer does for a header.
class PiecesStream : public pe::ResourceStream {
 public:
  explicit PiecesStream(std::string data, bool fails = false) : data_(std::move(data)), fails_(fails) {}
  bool WriteData(pe::ImageSink& sink) override {
    uint64_t start = sink.Position();
    const size_t head = std::min<size_t>(16, data_.size());
    if (!sink.Write(std::string(head, '?').data(), head)) return false;
    size_t sizes[] = {1, 7, 4093, 65536};
    for (size_t at = head, i = 0; at < data_.size(); at += sizes[i++ % 4]) {
      if (!sink.Write(data_.data() + at, std::min(sizes[i % 4], data_.size() - at))) return false;
    }
    uint64_t end = sink.Position();
    return !fails_ && sink.Seek(start) && sink.Write(data_.data(), head) && sink.Seek(end);
  }

 private:
  std::string data_;
  bool fails_;
};

class LastProgress : public pe::FinishingProgress {
 public:
  void Finishing(uint64_t done, uint64_t total) override {
    calls++;
    last = {done, total};
  }
  int calls = 0;
  std::pair<uint64_t, uint64_t> last;
};

std::string Pattern(size_t length) {
  std::string data(length, '\0');
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i * 131 / 7);
  return data;
}

PeImage ReadStub(const PeBuilder& builder) {
  PeImage image;
  EXPECT_EQ(ReadImage(builder.Build(), &image), PeResult::Ok);
  return image;
}

}  // namespace

// A resource whose type sorts last has its data last in Write's image too:
// the streamed image must then be the same, byte for byte.
TEST(PeStreamedWrite, MakesTheImageWriteMakes) {
  PeBuilder builder = fixtures::StubLikeImage();
  builder.certificate = std::string(600, 'S');
  builder.overlay = std::string(40, 'o');
  std::string data = Pattern(70001);
  for (uint16_t type : {static_cast<uint16_t>(kTypeManifest + 1), kTypeManifest}) {
    SCOPED_TRACE(type);
    PeImage image = ReadStub(builder);
    PeImage inMemory = image;
    inMemory.SetResource(type, 1, data, kLanguageUsEnglish);
    std::string expected;
    ASSERT_EQ(inMemory.Write(&expected), PeResult::Ok);
    std::string written(expected.size() + 5000, 'x');  // an old, longer file is cut to the new image
    pe::MemorySink sink(&written);
    PiecesStream stream(data);
    LastProgress progress;
    ASSERT_EQ(image.WriteStreamed(sink, type, 1, kLanguageUsEnglish, stream, &progress), PeResult::Ok);
    EXPECT_TRUE(written == expected) << "the streamed image differs from the one made in memory";
    EXPECT_GT(progress.calls, 0);
    EXPECT_EQ(progress.last.first, expected.size());
    EXPECT_EQ(progress.last.second, expected.size());
  }
}

TEST(PeStreamedWrite, PutsTheStreamedDataLastAndFillsInItsSize) {
  PeImage image = ReadStub(fixtures::StubLikeImage());
  std::string data = Pattern(100003);
  std::string written;
  pe::MemorySink sink(&written);
  PiecesStream stream(data);
  ASSERT_EQ(image.WriteStreamed(sink, kTypeRcdata, 1, kLanguageUsEnglish, stream, nullptr), PeResult::Ok);
  PeImage again;
  ASSERT_EQ(ReadImage(written, &again), PeResult::Ok);
  EXPECT_EQ(Listing(again), (std::vector<std::string>{"2/101/1033=88", "3/1/1033=296", "3/2/1033=168", "10/1/1033=100003",
                                                       "14/1/1033=34", "24/1/1033=32"}));
  EXPECT_EQ(again.Find(kTypeRcdata, 1)->data, data);
  EXPECT_EQ(again.Find(kTypeManifest, 1)->data, image.Find(kTypeManifest, 1)->data);
  size_t offset = 0, length = 0;
  ASSERT_TRUE(pe::FindResourceBytes(reinterpret_cast<const uint8_t*>(written.data()), written.size(), kTypeRcdata, 1,
                                    &offset, &length));
  const pe::Section& resources = again.Sections()[1];
  EXPECT_EQ((offset + length + 3) & ~size_t{3}, resources.rawOffset + resources.virtualSize);  // last in its section
  PeLayout layout;
  fixtures::StubLikeImage().Build(&layout);
  EXPECT_EQ(again.Checksum(), pe::PeChecksum(reinterpret_cast<const uint8_t*>(written.data()), written.size(),
                                            layout.optionalHeader + kOptionalCheckSum));
}

TEST(PeStreamedWrite, AFailingProducerStopsTheImage) {
  PeImage image = ReadStub(fixtures::StubLikeImage());
  std::string written;
  pe::MemorySink sink(&written);
  PiecesStream stream(Pattern(1000), true);
  EXPECT_EQ(image.WriteStreamed(sink, kTypeRcdata, 1, kLanguageUsEnglish, stream, nullptr), PeResult::WriteFailed);
}

TEST(PeStreamedWrite, TellsBeforehandWhetherTheImageFits) {
  PeImage image = ReadStub(fixtures::StubLikeImage());
  EXPECT_EQ(image.CheckStreamedSize(kTypeRcdata, 1, 1000), PeResult::Ok);
  EXPECT_EQ(image.CheckStreamedSize(kTypeRcdata, 1, kLargestPosition - 20000), PeResult::Ok);
  EXPECT_EQ(image.CheckStreamedSize(kTypeRcdata, 1, kLargestPosition - 1000), PeResult::TooLarge);
  EXPECT_EQ(image.CheckStreamedSize(kTypeRcdata, 1, 5000000000ull), PeResult::TooLarge);
  // Resources high in the address space: the image's size would pass what
  // its 32-bit fields hold.
  PeBuilder high = fixtures::StubLikeImage();
  high.addressGapBeforeResources = 0xFFFD0000;
  EXPECT_EQ(ReadStub(high).CheckStreamedSize(kTypeRcdata, 1, 1000), PeResult::Ok);
  EXPECT_EQ(ReadStub(high).CheckStreamedSize(kTypeRcdata, 1, 1000000), PeResult::TooLarge);
  PeBuilder blocked = fixtures::StubLikeImage();
  blocked.sectionAfterRelocations = true;
  EXPECT_EQ(ReadStub(blocked).CheckStreamedSize(kTypeRcdata, 1, 1000), PeResult::SectionsCannotMove);
}

// The checksum as the format defines it: 16-bit words added one by one, each
// carry folded back at once, the field's two words left out, plus the length.
uint32_t ReferenceChecksum(const std::string& bytes, size_t field) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    if (i == field || i == field + 2) continue;
    sum += static_cast<uint8_t>(bytes[i]) | (i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum + static_cast<uint32_t>(bytes.size());
}

TEST(PeChecksum, SummedInPiecesOfAnySizeIsTheSame) {
  std::string bytes = Pattern(1001);
  bytes.replace(100, 300, std::string(300, '\xFF'));  // carries to fold
  for (size_t field : {0, 64, 65, 997, 2000}) {
    uint32_t whole = pe::PeChecksum(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), field);
    EXPECT_EQ(whole, ReferenceChecksum(bytes, field)) << "field at " << field;
    for (size_t piece : {1, 2, 3, 5, 64, 1001}) {
      pe::ChecksumSum sum(field);
      for (size_t at = 0; at < bytes.size(); at += piece) {
        sum.Add(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(piece, bytes.size() - at));
      }
      EXPECT_EQ(sum.Finish(), whole) << "field at " << field << ", pieces of " << piece;
    }
  }
}
