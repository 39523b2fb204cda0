// Version information as pack writes it and reads it from a setup program:
// version numbers parsed, the resource's exact layout, what a reader takes
// from other writers' resources, and what is refused.
#include "peimage/version_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/little_endian.h"

using pe::BuildVersionInfo;
using pe::ParseVersionNumber;
using pe::ReadVersionInfo;
using pe::VersionBuild;
using pe::VersionInfo;
using pe::VersionNumber;

namespace {

struct NumberCase {
  const char* text;
  bool valid;
  uint16_t parts[4];
};

class VersionNumbers : public testing::TestWithParam<NumberCase> {};

// UTF-16LE bytes of an ASCII text, with or without its NUL.
std::string Wide(const std::string& text, bool nul) {
  std::string out;
  for (char c : text) out += std::string{c, '\0'};
  if (nul) out += std::string(2, '\0');
  return out;
}

std::string U16(uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// A block as a careful writer lays it out: head, key, padding, value,
// padding, children; `length` overrides the computed length.
std::string Block(const std::string& key, const std::string& value, uint16_t valueLength, uint16_t type,
                  const std::string& children = "", int length = -1) {
  std::string head = U16(0) + U16(valueLength) + U16(type) + Wide(key, true);
  while (head.size() % 4) head += '\0';
  std::string block = head + value;
  if (!children.empty()) {
    while (block.size() % 4) block += '\0';
    block += children;
  }
  uint32_t size = length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(block.size());
  block.replace(0, 2, U16(size));
  return block;
}

std::string Padded(std::string block) {
  while (block.size() % 4) block += '\0';
  return block;
}

std::string Fixed(uint32_t fileHigh, uint32_t fileLow, uint32_t productHigh, uint32_t productLow) {
  return U32(0xFEEF04BD) + U32(0x10000) + U32(fileHigh) + U32(fileLow) + U32(productHigh) + U32(productLow) +
         U32(0x3F) + U32(0) + U32(0x40004) + U32(1) + U32(0) + U32(0) + U32(0);
}

// A resource with one table of the given key and texts, as another writer
// might make it.
std::string Resource(const std::string& tableKey, const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string strings;
  for (const auto& text : texts) {
    strings += Padded(Block(text.first, Wide(text.second, true), static_cast<uint16_t>(text.second.size() + 1), 1));
  }
  std::string table = Block(tableKey, "", 0, 1, strings);
  std::string fileInfo = Block("StringFileInfo", "", 0, 1, table);
  std::string var = Block("VarFileInfo", "", 0, 1, Block("Translation", U32(0x04B00409), 4, 0));
  return Block("VS_VERSION_INFO", Fixed(0x10002, 0x30004, 0x50006, 0x70008), 52, 0, Padded(fileInfo) + var);
}

}  // namespace

TEST_P(VersionNumbers, AreDigitsAndDotsInUpToFourParts) {
  const NumberCase& c = GetParam();
  VersionNumber version;
  version.parts[0] = 99;
  ASSERT_EQ(ParseVersionNumber(c.text, &version), c.valid) << c.text;
  if (!c.valid) {
    EXPECT_EQ(version.parts[0], 99) << "a refused text left its mark";
    return;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(version.parts[i], c.parts[i]) << c.text << " part " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionNumbers,
    testing::Values(NumberCase{"1", true, {1, 0, 0, 0}}, NumberCase{"1.2", true, {1, 2, 0, 0}},
                    NumberCase{"1.2.3.4", true, {1, 2, 3, 4}}, NumberCase{"65535.0.0.65535", true, {65535, 0, 0, 65535}},
                    NumberCase{"007.010", true, {7, 10, 0, 0}}, NumberCase{"", false, {}}, NumberCase{"1.", false, {}},
                    NumberCase{".1", false, {}}, NumberCase{"1..2", false, {}}, NumberCase{"1.2.3.4.5", false, {}},
                    NumberCase{"65536", false, {}}, NumberCase{"99999999999", false, {}}, NumberCase{"1.2a", false, {}},
                    NumberCase{"-1", false, {}}, NumberCase{" 1", false, {}}, NumberCase{"1,2", false, {}},
                    NumberCase{"v1.2", false, {}}, NumberCase{"1.2-beta", false, {}}));

TEST(VersionInfoWriter, LaysTheResourceOutAsWindowsReadsIt) {
  VersionInfo info = pe::NewApplicationVersionInfo();
  ParseVersionNumber("1.2.3.4", &info.fileVersion);
  ParseVersionNumber("5.6", &info.productVersion);
  info.SetText("ProductName", "Abc");
  info.SetText("X", "");
  std::string data;
  ASSERT_EQ(BuildVersionInfo(info, &data), VersionBuild::Ok);

  // Every block on a 4-byte boundary, every length its own extent: a string's
  // value counts its characters with the NUL; the translation names the table.
  std::string strings = Padded(Block("ProductName", Wide("Abc", true), 4, 1)) + Block("X", Wide("", true), 1, 1);
  std::string fileInfo = Block("StringFileInfo", "", 0, 1, Block("040904B0", "", 0, 1, strings));
  std::string var = Block("VarFileInfo", "", 0, 1, Block("Translation", U32(0x04B00409), 4, 0));
  std::string expected =
      Block("VS_VERSION_INFO", Fixed(0x10002, 0x30004, 0x50006, 0), 52, 0, Padded(fileInfo) + var);
  EXPECT_EQ(data, expected);
}

TEST(VersionInfoWriter, TextsAreUtf8AndComeBackAsTheyWent) {
  VersionInfo info = pe::NewApplicationVersionInfo();
  info.SetText("CompanyName", "Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9D\x84\x9E");  // é, a BMP sign, a pair of surrogates
  info.SetText("ProductName", "P");
  info.SetText("CompanyName", "Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9D\x84\x9E");
  std::string data;
  ASSERT_EQ(BuildVersionInfo(info, &data), VersionBuild::Ok);
  EXPECT_NE(data.find(std::string("C\0a\0f\0\xE9\0 \0\x15\x26 \0\x34\xD8\x1E\xDD\0\0", 20)), std::string::npos);
  VersionInfo read;
  ASSERT_TRUE(ReadVersionInfo(data, &read));
  EXPECT_EQ(read.strings, info.strings);
  EXPECT_EQ(read.language, 0x0409);
  EXPECT_EQ(read.codePage, 1200);

  for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    info.SetText("Comments", bad);
    EXPECT_EQ(BuildVersionInfo(info, &data), VersionBuild::NotUtf8) << testing::PrintToString(bad);
  }
}

TEST(VersionInfoWriter, RefusesWhatItsSixteenBitLengthsCannotHold) {
  VersionInfo info = pe::NewApplicationVersionInfo();
  std::string data;
  // The resource's fixed cost around one text keyed "A": find the longest
  // text that fits, then one character more must not.
  size_t fits = 0;
  for (size_t length = 32600; length < 32700; ++length) {
    info.SetText("A", std::string(length, 'x'));
    if (BuildVersionInfo(info, &data) != VersionBuild::Ok) break;
    fits = length;
  }
  ASSERT_GT(fits, 32600u);
  ASSERT_LT(fits, 32700u - 1);
  info.SetText("A", std::string(fits, 'x'));
  ASSERT_EQ(BuildVersionInfo(info, &data), VersionBuild::Ok);
  EXPECT_LE(data.size(), 0xFFFFu);
  EXPECT_GT(data.size(), 0xFFFFu - 4);
  info.SetText("A", std::string(fits + 1, 'x'));
  EXPECT_EQ(BuildVersionInfo(info, &data), VersionBuild::TooLong);
  // Many texts that each fit but together do not.
  VersionInfo many = pe::NewApplicationVersionInfo();
  for (int i = 0; i < 10; ++i) many.SetText("Key" + std::to_string(i), std::string(4000, 'y'));
  EXPECT_EQ(BuildVersionInfo(many, &data), VersionBuild::TooLong);
}

TEST(VersionInfoReader, TakesOtherWritersTablesAndPadding) {
  // Another language and code page, a parent whose length counts trailing
  // padding, and a value length in bytes rather than characters.
  std::string strings = Padded(Block("CompanyName", Wide("Firma", true), 12, 1)) +
                        Padded(Block("ProductVersion", Wide("2.0", true), 4, 1));
  std::string table = Padded(Block("040704E4", "", 0, 1, strings));
  std::string fileInfo = Block("StringFileInfo", "", 0, 1, table);
  std::string data = Block("VS_VERSION_INFO", Fixed(0x20000, 0, 0x20000, 0), 52, 0, fileInfo + std::string(8, '\0'));
  VersionInfo info;
  ASSERT_TRUE(ReadVersionInfo(data, &info));
  EXPECT_EQ(info.language, 0x0407);
  EXPECT_EQ(info.codePage, 1252);
  EXPECT_EQ(pe::VersionText(info.fileVersion), "2.0.0.0");
  ASSERT_NE(info.Text("CompanyName"), nullptr);
  EXPECT_EQ(*info.Text("CompanyName"), "Firma");
  EXPECT_EQ(*info.Text("ProductVersion"), "2.0");
  EXPECT_EQ(info.fileType, 1u);

  // The first table is the one taken; a resource without any has no texts.
  std::string two = Resource("040904B0", {{"ProductName", "First"}});
  VersionInfo first;
  ASSERT_TRUE(ReadVersionInfo(two, &first));
  EXPECT_EQ(*first.Text("ProductName"), "First");
  std::string bare = Block("VS_VERSION_INFO", Fixed(1, 2, 3, 4), 52, 0);
  VersionInfo none;
  ASSERT_TRUE(ReadVersionInfo(bare, &none));
  EXPECT_TRUE(none.strings.empty());
  EXPECT_EQ(none.productVersion.parts[1], 3);
}

TEST(VersionInfoReader, RefusesWhatLeavesItsBlockAndNeverReadsPastTheData) {
  std::string good = Resource("040904B0", {{"ProductName", "Crate"}, {"CompanyName", "Load"}});
  VersionInfo info;
  ASSERT_TRUE(ReadVersionInfo(good, &info));
  ASSERT_EQ(info.strings.size(), 2u);

  struct Hostile {
    const char* what;
    std::string data;
  };
  std::string longRoot = good;
  longRoot.replace(0, 2, U16(static_cast<uint32_t>(good.size() + 4)));
  std::string wrongKey = good;
  wrongKey[6] = 'W';
  std::string noSignature = good;
  noSignature[40] ^= 1;
  std::string badTable = Resource("0409ZZZZ", {{"ProductName", "Crate"}});
  std::string childTooLong = Block("VS_VERSION_INFO", Fixed(1, 2, 3, 4), 52, 0,
                                   Block("StringFileInfo", "", 0, 1, Block("040904B0", "", 0, 1, "", 200)));
  std::string keyWithoutEnd = Block("VS_VERSION_INFO", Fixed(1, 2, 3, 4), 52, 0, U16(10) + U16(0) + U16(1) + std::string("A\0B\0", 4));
  // A root too short for its fixed part, which follows it in the data.
  std::string fixedPastRoot = Block("VS_VERSION_INFO", "", 52, 0, "", 38) + Fixed(1, 2, 3, 4);
  for (const Hostile& h : std::vector<Hostile>{{"root longer than the data", longRoot},
                                                {"a fixed part past the root's end", fixedPastRoot},
                                                {"another key", wrongKey},
                                                {"no fixed-part signature", noSignature},
                                                {"a table key not hexadecimal", badTable},
                                                {"a child longer than its parent", childTooLong},
                                                {"a key without its NUL", keyWithoutEnd},
                                                {"empty", ""},
                                                {"a head alone", good.substr(0, 6)}}) {
    EXPECT_FALSE(ReadVersionInfo(h.data, &info)) << h.what;
  }
  // Cut at every length: never true for a part, never a read past the end
  // (the sanitizers watch).
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::string part = good.substr(0, cut);
    EXPECT_FALSE(ReadVersionInfo(part, &info)) << cut;
  }
}
