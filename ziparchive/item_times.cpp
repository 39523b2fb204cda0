#include "common/file_time.h"
#include "common/little_endian.h"
#include "ziparchive/zip_archive.h"
#include "ziparchive/zip_format.h"

namespace {

constexpr uint16_t kDosEpochDate = (1 << 5) | 1;  // 1980-01-01

FILETIME DosTime(uint32_t dosDateTime) {
  FILETIME time{};
  if (!DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16), static_cast<WORD>(dosDateTime & 0xFFFF),
                             &time)) {
    // A month or day of 0 names no time: fall back to the earliest DOS time.
    DosDateTimeToFileTime(kDosEpochDate, 0, &time);
  }
  return time;
}

// Applies the first "UT" block: flags, then a 32-bit time per flag set, in
// the order write, access, creation. Times that the block's data size or the
// field do not hold in full are not read.
void ApplyExtendedTimestamp(const uint8_t* field, uint32_t length, ItemRecord* record) {
  using zip_format::kExtraBlockHeaderSize;
  if (length <= kExtraBlockHeaderSize) return;
  uint64_t start = 0;
  while (start + kExtraBlockHeaderSize < length) {
    const uint8_t* block = field + start;
    uint32_t dataSize = LoadLittleEndian16(block + 2);
    if (LoadLittleEndian16(block) == zip_format::kExtendedTimestampId) {
      uint64_t dataStart = start + kExtraBlockHeaderSize;
      uint64_t dataEnd = dataStart + dataSize < length ? dataStart + dataSize : length;
      if (dataSize == 0) return;
      uint32_t flags = field[dataStart];
      uint64_t at = dataStart + 1;
      FILETIME* targets[3] = {&record->writeTime, &record->accessTime, &record->creationTime};
      for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        if (at + 4 > dataEnd) return;
        *targets[bit] = UnixTimeToFileTime(static_cast<int32_t>(LoadLittleEndian32(field + at)));
        at += 4;
      }
      return;
    }
    start += kExtraBlockHeaderSize + dataSize;
  }
}

}  // namespace

uint32_t AttributesFromExternal(uint32_t external) {
  using namespace zip_format;
  uint32_t attributes = FILE_ATTRIBUTE_NORMAL;
  if ((external & kUnixDirectory << kUnixModeShift) || (external & kDosDirectory)) {
    attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL;
  }
  if (external & kDosArchive) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  if (external & kDosHidden) attributes |= FILE_ATTRIBUTE_HIDDEN;
  // Without the owner's write permission (or with the DOS read-only bit) the file is read-only.
  if (!(external & kUnixOwnerWrite << kUnixModeShift) || (external & kDosReadOnly)) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  if (external & kDosSystem) attributes |= FILE_ATTRIBUTE_SYSTEM;
  return attributes;
}

void FillItemTimes(uint32_t dosDateTime, const uint8_t* localExtra, uint32_t localExtraLength,
                   ItemRecord* record) {
  FILETIME time = DosTime(dosDateTime);
  record->accessTime = time;
  record->creationTime = time;
  record->writeTime = time;
  ApplyExtendedTimestamp(localExtra, localExtraLength, record);
}
