#include "zipwriter/entry_headers.h"

#include "common/file_time.h"
#include "common/little_endian.h"
#include "platform/win32.h"
#include "ziparchive/zip_format.h"
#include "zipwriter/field_narrowing.h"

using namespace zip_format;

namespace zip_entry {
namespace {

constexpr uint16_t kVersionNeeded = 20;          // deflate
constexpr uint16_t kVersionMadeByUnix = 0x031E;  // Unix, so the mode in the external attributes counts
constexpr uint32_t kModeFile = 0100644, kModeReadOnlyFile = 0100444;
constexpr uint8_t kTimestampWriteTime = 1;       // the "UT" flag for a modification time
constexpr uint16_t kTimestampDataSize = 5;       // the flags and one time
constexpr uint32_t kTimestampBlockSize = kExtraBlockHeaderSize + kTimestampDataSize;

void Append16(std::string& out, uint16_t value) {
  uint8_t bytes[2];
  StoreLittleEndian16(bytes, value);
  out.append(reinterpret_cast<char*>(bytes), 2);
}

void Append32(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian32(bytes, value);
  out.append(reinterpret_cast<char*>(bytes), 4);
}

// The "UT" block with the modification time alone, the same in both headers.
void AppendTimestampBlock(std::string& out, int64_t modified) {
  int64_t clamped = modified < INT32_MIN ? INT32_MIN : modified > INT32_MAX ? INT32_MAX : modified;
  Append16(out, uint16_t{kExtendedTimestampId});
  Append16(out, kTimestampDataSize);
  out.push_back(static_cast<char>(kTimestampWriteTime));
  Append32(out, static_cast<uint32_t>(static_cast<int32_t>(clamped)));
}

// Names beyond ASCII are written in UTF-8 and say so (bit 11), so that every
// reader takes their true characters; ASCII names stay as they always were.
uint16_t NameFlags(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return uint16_t{kFlagUtf8Name};
  }
  return 0;
}

// The fields both headers of an entry hold, from the version needed to the
// extra field's length, in the order both lay them out, narrowed.
struct SharedFields {
  uint16_t flags, method;
  uint32_t dosTime, crc, compressedSize, size;
  uint16_t nameLength, extraLength;
};

bool NarrowShared(const EntryFields& entry, SharedFields* f) {
  f->flags = NameFlags(entry.name);
  f->dosTime = DosDateTimeFromUnix(entry.modified);
  f->crc = entry.crc;
  return NarrowToField(entry.method, &f->method) && NarrowToField(entry.compressedSize, &f->compressedSize) &&
         NarrowToField(entry.size, &f->size) && NarrowToField(entry.name.size(), &f->nameLength) &&
         NarrowToField(kTimestampBlockSize, &f->extraLength);
}

void AppendSharedFields(std::string& out, const SharedFields& f) {
  Append16(out, kVersionNeeded);
  Append16(out, f.flags);
  Append16(out, f.method);
  Append32(out, f.dosTime);
  Append32(out, f.crc);
  Append32(out, f.compressedSize);
  Append32(out, f.size);
  Append16(out, f.nameLength);
  Append16(out, f.extraLength);
}

}  // namespace

bool AppendLocalHeader(const EntryFields& entry, std::string* out) {
  SharedFields fields;
  if (!NarrowShared(entry, &fields)) return false;
  Append32(*out, kLocalHeaderSignature);
  AppendSharedFields(*out, fields);
  *out += entry.name;
  AppendTimestampBlock(*out, entry.modified);
  return true;
}

bool AppendCentralHeader(const EntryFields& entry, uint64_t offset, std::string* out) {
  SharedFields fields;
  uint32_t narrowOffset = 0;
  if (!NarrowShared(entry, &fields) || !NarrowToField(offset, &narrowOffset)) return false;
  uint32_t mode = entry.readOnly ? kModeReadOnlyFile : kModeFile;
  Append32(*out, kCentralHeaderSignature);
  Append16(*out, kVersionMadeByUnix);
  AppendSharedFields(*out, fields);
  Append16(*out, 0);  // comment
  Append16(*out, 0);  // disk
  Append16(*out, 0);  // internal attributes
  Append32(*out, mode << kUnixModeShift | kDosArchive | (entry.readOnly ? kDosReadOnly : 0));
  Append32(*out, narrowOffset);
  *out += entry.name;
  AppendTimestampBlock(*out, entry.modified);
  return true;
}

bool AppendEndRecord(uint64_t count, uint64_t centralSize, uint64_t centralOffset, std::string* out) {
  uint16_t narrowCount = 0;
  uint32_t narrowSize = 0, narrowOffset = 0;
  if (!NarrowToField(count, &narrowCount) || !NarrowToField(centralSize, &narrowSize) ||
      !NarrowToField(centralOffset, &narrowOffset)) {
    return false;
  }
  Append32(*out, kEndRecordSignature);
  Append16(*out, 0);  // this disk
  Append16(*out, 0);  // the directory's disk
  Append16(*out, narrowCount);
  Append16(*out, narrowCount);
  Append32(*out, narrowSize);
  Append32(*out, narrowOffset);
  Append16(*out, 0);  // comment
  return true;
}

uint64_t HeadersSize(size_t nameLength) {
  return uint64_t{kLocalHeaderFixedSize} + kCentralHeaderFixedSize + 2 * (uint64_t{nameLength} + kTimestampBlockSize);
}

uint64_t LargestArchiveSize(uint64_t dataBytes, uint64_t headerBytes) { return dataBytes + headerBytes + kEndRecordFixedSize; }

}  // namespace zip_entry

uint32_t DosDateTimeFromUnix(int64_t seconds) {
  constexpr int64_t kEarliest = 315532800;  // 1980-01-01 00:00:00 UTC
  constexpr int64_t kLatest = 4354819198;   // 2107-12-31 23:59:58 UTC
  if (seconds < kEarliest) seconds = kEarliest;
  if (seconds > kLatest) seconds = kLatest;
  FILETIME time = UnixTimeToFileTime(seconds);
  SYSTEMTIME fields{};
  FileTimeToSystemTime(&time, &fields);
  uint32_t date = static_cast<uint32_t>(fields.wYear - 1980) << 9 | fields.wMonth << 5 | fields.wDay;
  return date << 16 | static_cast<uint32_t>(fields.wHour) << 11 | fields.wMinute << 5 | fields.wSecond / 2;
}
