#include "peimage/image_files.h"

#include "common/little_endian.h"
#include "peimage/bounds.h"

namespace pe {
namespace {

// BMP: a 14-byte file header ("BM", size, reserved, offset of the pixels),
// then a BITMAPINFOHEADER of at least 40 bytes.
constexpr size_t kBmpFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kLargestSide = 16384;

// ICO: a 6-byte directory head (reserved, type 1, count), 16-byte entries;
// the resource group has the same head and 14-byte entries that name an
// RT_ICON by identifier instead of giving a file offset.
constexpr size_t kIconHeadSize = 6;
constexpr size_t kIconEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
// The fields before the last are the same in both forms; the last, a file
// offset in the .ico, is the image's identifier in the group.
constexpr size_t kGroupEntryIdField = 12;

const uint8_t* At(const std::string& bytes, size_t offset) { return reinterpret_cast<const uint8_t*>(bytes.data()) + offset; }

}  // namespace

bool BitmapResourceFromBmp(const std::string& file, std::string* dib, std::string* why) {
  if (file.size() < kBmpFileHeaderSize + kInfoHeaderSize || file.compare(0, 2, "BM") != 0) {
    *why = "not a BMP file";
    return false;
  }
  uint32_t pixelsAt = LoadLittleEndian32(At(file, 10));
  const uint8_t* info = At(file, kBmpFileHeaderSize);
  uint32_t headerSize = LoadLittleEndian32(info);
  int32_t width = static_cast<int32_t>(LoadLittleEndian32(info + 4));
  int32_t height = static_cast<int32_t>(LoadLittleEndian32(info + 8));
  uint32_t planes = LoadLittleEndian16(info + 12), bits = LoadLittleEndian16(info + 14);
  uint32_t compression = LoadLittleEndian32(info + 16), colours = LoadLittleEndian32(info + 32);
  if (headerSize < kInfoHeaderSize || !Inside(kBmpFileHeaderSize, headerSize, file.size())) {
    *why = "its header is cut short";
    return false;
  }
  if (bits != 24 || planes != 1) {
    *why = "a " + std::to_string(bits) + "-bit picture, not a 24-bit one";
    return false;
  }
  if (compression != 0) {
    *why = "a compressed picture";
    return false;
  }
  uint64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (width <= 0 || rows == 0 || static_cast<uint64_t>(width) > kLargestSide || rows > kLargestSide) {
    *why = "its size (" + std::to_string(width) + " by " + std::to_string(height) + ") is no picture's";
    return false;
  }
  uint64_t stride = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
  uint64_t table = static_cast<uint64_t>(colours) * 4;
  // The pixels must lie after the headers and inside the file: a header that
  // promises more than the file holds lies.
  if (!Inside(kBmpFileHeaderSize + static_cast<uint64_t>(headerSize), table, file.size()) ||
      pixelsAt < kBmpFileHeaderSize + headerSize + table || !Inside(pixelsAt, stride * rows, file.size())) {
    *why = "its header promises more than the file holds";
    return false;
  }
  // The resource holds the header, any colour table, then the pixels.
  *dib = file.substr(kBmpFileHeaderSize, headerSize + table) + file.substr(pixelsAt, stride * rows);
  return true;
}

std::vector<uint16_t> IconGroupImageIds(const std::string& group) {
  std::vector<uint16_t> ids;
  for (size_t at = kIconHeadSize; at + kGroupEntrySize <= group.size(); at += kGroupEntrySize) {
    ids.push_back(static_cast<uint16_t>(LoadLittleEndian16(At(group, at + kGroupEntryIdField))));
  }
  return ids;
}

size_t IconImageCount(const std::string& file) {
  if (file.size() < kIconHeadSize || LoadLittleEndian16(At(file, 0)) != 0 || LoadLittleEndian16(At(file, 2)) != 1) {
    return 0;
  }
  return LoadLittleEndian16(At(file, 4));
}

bool IconResourcesFromIco(const std::string& file, const std::vector<uint16_t>& ids, IconResources* icon,
                          std::string* why) {
  size_t count = IconImageCount(file);
  if (count == 0 || !Inside(kIconHeadSize, count * kIconEntrySize, file.size())) {
    *why = "not an icon file, or its directory is cut short";
    return false;
  }
  if (ids.size() != count) {
    *why = "an identifier is needed for each of its pictures";
    return false;
  }
  *icon = IconResources{};
  icon->group = file.substr(0, kIconHeadSize);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = At(file, kIconHeadSize + i * kIconEntrySize);
    uint32_t length = LoadLittleEndian32(entry + 8), offset = LoadLittleEndian32(entry + 12);
    if (length == 0 || !Inside(offset, length, file.size())) {
      *why = "picture " + std::to_string(i + 1) + " lies outside the file";
      return false;
    }
    icon->images.push_back(file.substr(offset, length));
    std::string member(reinterpret_cast<const char*>(entry), kGroupEntryIdField);
    member.resize(kGroupEntrySize);
    StoreLittleEndian16(reinterpret_cast<uint8_t*>(&member[kGroupEntryIdField]), ids[i]);
    icon->group += member;
  }
  return true;
}

}  // namespace pe
