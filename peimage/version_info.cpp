#include "peimage/version_info.h"

#include <algorithm>
#include <climits>

#include "common/little_endian.h"
#include "peimage/pe_format.h"
#include "platform/win32.h"

using namespace pe_format;

namespace pe {
namespace {

const char16_t kRootKey[] = u"VS_VERSION_INFO";
const char16_t kStringFileInfoKey[] = u"StringFileInfo";
const char16_t kVarFileInfoKey[] = u"VarFileInfo";
const char16_t kTranslationKey[] = u"Translation";

uint32_t AlignUp4(uint32_t value) { return (value + 3) & ~3u; }

// The platform's own conversions, in both directions: a lone surrogate
// read becomes U+FFFD; text to write that is not UTF-8 (overlong forms,
// surrogates, code points past U+10FFFF) is refused.
static_assert(sizeof(char16_t) == sizeof(WCHAR), "a version text's unit is the platform's wide character");

std::string Utf8FromUtf16(const std::u16string& text) {
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const WCHAR* wide = reinterpret_cast<const WCHAR*>(text.data());
  int length = static_cast<int>(text.size());
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, &out[0], size, nullptr, nullptr);
  return out;
}

bool Utf16FromUtf8(const std::string& text, std::u16string* out) {
  out->clear();
  if (text.empty()) return true;
  if (text.size() > INT_MAX) return false;
  int length = static_cast<int>(text.size());
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (units <= 0) return false;
  out->resize(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, reinterpret_cast<WCHAR*>(&(*out)[0]), units);
  return true;
}

// One block of the resource as read: where its key, value and children lie.
struct Block {
  uint32_t start = 0;
  uint32_t end = 0;  // start + its length
  uint16_t valueLength = 0;
  std::u16string key;
  uint32_t valueStart = 0;  // after the key, on a 4-byte boundary
};

class BlockReader {
 public:
  explicit BlockReader(const std::string& data) : data_(reinterpret_cast<const uint8_t*>(data.data())), size_(data.size()) {}

  // The block at `at`, which must end by `limit`. False when its head, its
  // length or its key leave that room.
  bool Read(uint32_t at, uint32_t limit, Block* block) const {
    if (at > limit || limit - at < kVersionBlockHeadSize || limit > size_) return false;
    uint32_t length = LoadLittleEndian16(data_ + at);
    if (length < kVersionBlockHeadSize || length > limit - at) return false;
    block->start = at;
    block->end = at + length;
    block->valueLength = static_cast<uint16_t>(LoadLittleEndian16(data_ + at + 2));
    block->key.clear();
    uint32_t p = at + kVersionBlockHeadSize;
    for (;; p += 2) {
      if (block->end - p < 2) return false;  // no NUL before the block ends
      char16_t c = static_cast<char16_t>(LoadLittleEndian16(data_ + p));
      if (c == 0) break;
      block->key.push_back(c);
    }
    // A block may end before the padding after its key: its value then
    // starts, empty, at its end, and never past it.
    block->valueStart = std::min(AlignUp4(p + 2), block->end);
    return true;
  }

  // The UTF-16 text from `from` up to the first NUL or `end`.
  std::u16string Text(uint32_t from, uint32_t end) const {
    std::u16string text;
    for (uint32_t p = from; p + 2 <= end; p += 2) {
      char16_t c = static_cast<char16_t>(LoadLittleEndian16(data_ + p));
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  }

  uint32_t Field(uint32_t at) const { return LoadLittleEndian32(data_ + at); }

  // Whether the children before `end` are over at `at`: no room for another
  // head, or padding (a zero length) that some writers count in the parent.
  bool ChildrenEnd(uint32_t at, uint32_t end) const {
    return at >= end || end - at < kVersionBlockHeadSize || LoadLittleEndian16(data_ + at) == 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A string table's key: four hexadecimal digits of language, four of code page.
bool ReadTableKey(const std::u16string& key, VersionInfo* info) {
  if (key.size() != 8) return false;
  uint32_t value = 0;
  for (char16_t c : key) {
    if (HexDigit(c) < 0) return false;
    value = value << 4 | static_cast<uint32_t>(HexDigit(c));
  }
  info->language = static_cast<uint16_t>(value >> 16);
  info->codePage = static_cast<uint16_t>(value & 0xFFFF);
  return true;
}

// The first string table of a StringFileInfo block, and its texts. A text's
// value runs to its block's end or its first NUL: writers disagree whether
// the value's length counts characters or bytes, so it is not trusted.
bool ReadStringFileInfo(const BlockReader& reader, const Block& fileInfo, VersionInfo* info) {
  Block table;
  uint32_t at = fileInfo.valueStart;
  if (reader.ChildrenEnd(at, fileInfo.end)) return true;  // no table: no texts
  if (!reader.Read(at, fileInfo.end, &table) || !ReadTableKey(table.key, info)) return false;
  for (uint32_t p = table.valueStart; !reader.ChildrenEnd(p, table.end);) {
    Block text;
    if (!reader.Read(p, table.end, &text)) return false;
    info->SetText(Utf8FromUtf16(text.key), Utf8FromUtf16(reader.Text(text.valueStart, text.end)));
    p = AlignUp4(text.end);
  }
  return true;
}

VersionNumber NumberFromFields(uint32_t high, uint32_t low) {
  VersionNumber version;
  version.parts[0] = static_cast<uint16_t>(high >> 16);
  version.parts[1] = static_cast<uint16_t>(high & 0xFFFF);
  version.parts[2] = static_cast<uint16_t>(low >> 16);
  version.parts[3] = static_cast<uint16_t>(low & 0xFFFF);
  return version;
}

// Builds nested blocks: each opened block's length is filled in when it closes.
class BlockWriter {
 public:
  // Starts a block with `key`, then its value (`value` bytes, of which the
  // head counts `valueLength` in its own unit). Returns where it starts.
  size_t Open(const std::u16string& key, const std::string& value, uint16_t valueLength, uint16_t type) {
    Pad();
    size_t start = out_.size();
    Put16(0);
    Put16(valueLength);
    Put16(type);
    for (char16_t c : key) Put16(c);
    Put16(0);
    Pad();
    out_ += value;
    return start;
  }
  // Closes the block that starts at `start`: false when it passes 65535 bytes.
  bool Close(size_t start) {
    size_t length = out_.size() - start;
    if (length > kVersionLargestBlock) return false;
    StoreLittleEndian16(reinterpret_cast<uint8_t*>(&out_[start]), static_cast<uint32_t>(length));
    return true;
  }
  std::string& Bytes() { return out_; }

 private:
  void Put16(uint32_t value) {
    out_ += static_cast<char>(value & 0xFF);
    out_ += static_cast<char>(value >> 8 & 0xFF);
  }
  void Pad() {
    while (out_.size() % 4) out_ += '\0';
  }
  std::string out_;
};

std::string Fields(std::initializer_list<uint32_t> values) {
  std::string out;
  for (uint32_t value : values) {
    uint8_t bytes[4];
    StoreLittleEndian32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
  }
  return out;
}

uint32_t High(const VersionNumber& v) { return static_cast<uint32_t>(v.parts[0]) << 16 | v.parts[1]; }
uint32_t Low(const VersionNumber& v) { return static_cast<uint32_t>(v.parts[2]) << 16 | v.parts[3]; }

std::string FixedPart(const VersionInfo& info) {
  return Fields({kFixedFileInfoSignature, kFixedFileInfoStructVersion, High(info.fileVersion), Low(info.fileVersion),
                 High(info.productVersion), Low(info.productVersion), info.fileFlagsMask, info.fileFlags, info.fileOs,
                 info.fileType, info.fileSubtype, info.fileDateHigh, info.fileDateLow});
}

std::u16string TableKey(const VersionInfo& info) {
  static const char kDigits[] = "0123456789ABCDEF";
  uint32_t value = static_cast<uint32_t>(info.language) << 16 | info.codePage;
  std::u16string key;
  for (int shift = 28; shift >= 0; shift -= 4) key.push_back(static_cast<char16_t>(kDigits[value >> shift & 0xF]));
  return key;
}

}  // namespace

bool VersionNumber::operator==(const VersionNumber& other) const {
  for (int i = 0; i < 4; ++i) {
    if (parts[i] != other.parts[i]) return false;
  }
  return true;
}

bool ParseVersionNumber(const std::string& text, VersionNumber* version) {
  VersionNumber parsed;
  size_t part = 0, at = 0;
  while (true) {
    size_t digits = 0;
    uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
      if (value > 0xFFFF) return false;
      ++digits;
    }
    if (digits == 0) return false;
    parsed.parts[part++] = static_cast<uint16_t>(value);
    if (at == text.size()) break;
    if (text[at] != '.' || part == 4) return false;
    ++at;
  }
  *version = parsed;
  return true;
}

std::string VersionText(const VersionNumber& version) {
  return std::to_string(version.parts[0]) + "." + std::to_string(version.parts[1]) + "." +
         std::to_string(version.parts[2]) + "." + std::to_string(version.parts[3]);
}

const std::string* VersionInfo::Text(const std::string& key) const {
  for (const auto& entry : strings) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

void VersionInfo::SetText(const std::string& key, const std::string& text) {
  for (auto& entry : strings) {
    if (entry.first == key) {
      entry.second = text;
      return;
    }
  }
  strings.emplace_back(key, text);
}

VersionInfo NewApplicationVersionInfo() {
  VersionInfo info;
  info.fileFlagsMask = kFixedFileFlagsMask;
  info.fileOs = kFixedFileOsNtWindows32;
  info.fileType = kFixedFileTypeApp;
  info.language = kLanguageUsEnglish;
  info.codePage = kCodePageUnicode;
  return info;
}

bool ReadVersionInfo(const std::string& data, VersionInfo* info) {
  if (data.size() > kVersionLargestBlock) return false;
  BlockReader reader(data);
  Block root;
  uint32_t size = static_cast<uint32_t>(data.size());
  if (!reader.Read(0, size, &root) || root.key != kRootKey || root.valueLength != kFixedFileInfoSize ||
      root.end - root.valueStart < kFixedFileInfoSize || reader.Field(root.valueStart) != kFixedFileInfoSignature) {
    return false;
  }
  VersionInfo read;
  uint32_t f = root.valueStart;
  read.fileVersion = NumberFromFields(reader.Field(f + 8), reader.Field(f + 12));
  read.productVersion = NumberFromFields(reader.Field(f + 16), reader.Field(f + 20));
  read.fileFlagsMask = reader.Field(f + 24);
  read.fileFlags = reader.Field(f + 28);
  read.fileOs = reader.Field(f + 32);
  read.fileType = reader.Field(f + 36);
  read.fileSubtype = reader.Field(f + 40);
  read.fileDateHigh = reader.Field(f + 44);
  read.fileDateLow = reader.Field(f + 48);
  bool tableRead = false;
  for (uint32_t p = AlignUp4(f + kFixedFileInfoSize); !reader.ChildrenEnd(p, root.end);) {
    Block child;
    if (!reader.Read(p, root.end, &child)) return false;
    if (child.key == kStringFileInfoKey && !tableRead) {
      if (!ReadStringFileInfo(reader, child, &read)) return false;
      tableRead = true;
    }
    p = AlignUp4(child.end);
  }
  *info = read;
  return true;
}

VersionBuild BuildVersionInfo(const VersionInfo& info, std::string* data) {
  std::vector<std::pair<std::u16string, std::u16string>> texts;
  for (const auto& entry : info.strings) {
    std::u16string key, text;
    if (!Utf16FromUtf8(entry.first, &key) || !Utf16FromUtf8(entry.second, &text)) return VersionBuild::NotUtf8;
    texts.emplace_back(key, text);
  }
  BlockWriter w;
  size_t root = w.Open(kRootKey, FixedPart(info), kFixedFileInfoSize, kVersionValueBinary);
  size_t fileInfo = w.Open(kStringFileInfoKey, "", 0, kVersionValueText);
  size_t table = w.Open(TableKey(info), "", 0, kVersionValueText);
  bool fits = true;
  for (const auto& text : texts) {
    // The value's length counts its characters with the NUL, as rc writes it.
    if (text.second.size() + 1 > kVersionLargestBlock) return VersionBuild::TooLong;
    std::string value;
    for (char16_t c : text.second) value += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    value += std::string(2, '\0');
    fits = w.Close(w.Open(text.first, value, static_cast<uint16_t>(text.second.size() + 1), kVersionValueText)) && fits;
  }
  fits = w.Close(table) && w.Close(fileInfo) && fits;
  size_t varInfo = w.Open(kVarFileInfoKey, "", 0, kVersionValueText);
  std::string translation = Fields({static_cast<uint32_t>(info.codePage) << 16 | info.language});
  fits = w.Close(w.Open(kTranslationKey, translation, 4, kVersionValueBinary)) && w.Close(varInfo) && fits;
  fits = w.Close(root) && fits;
  if (!fits) return VersionBuild::TooLong;
  *data = std::move(w.Bytes());
  return VersionBuild::Ok;
}

}  // namespace pe
