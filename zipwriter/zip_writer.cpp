#include "zipwriter/zip_writer.h"

#include <zlib.h>

#include "common/file_time.h"
#include "common/little_endian.h"
#include "common/size_limit.h"
#include "platform/win32.h"
#include "ziparchive/zip_format.h"
#include "zipwriter/field_narrowing.h"

using namespace zip_format;

namespace {

constexpr uint16_t kVersionNeeded = 20;          // deflate
constexpr uint16_t kVersionMadeByUnix = 0x031E;  // Unix, so the mode in the external attributes counts
constexpr uint32_t kModeFile = 0100644, kModeReadOnlyFile = 0100444;
constexpr uint8_t kTimestampWriteTime = 1;       // the "UT" flag for a modification time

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
std::string TimestampBlock(int64_t modified) {
  int64_t clamped = modified < INT32_MIN ? INT32_MIN : modified > INT32_MAX ? INT32_MAX : modified;
  std::string block;
  Append16(block, kExtendedTimestampId);
  Append16(block, 5);
  block.push_back(static_cast<char>(kTimestampWriteTime));
  Append32(block, static_cast<uint32_t>(static_cast<int32_t>(clamped)));
  return block;
}

// The fields both headers of an entry hold, from the version needed to the
// extra field's length, in the order both lay them out.
struct SharedFields {
  uint16_t flags, method;
  uint32_t dosTime, crc, compressedSize, size;
  uint16_t nameLength, extraLength;
};

// Names beyond ASCII are written in UTF-8 and say so (bit 11), so that every
// reader takes their true characters; ASCII names stay as they always were.
uint16_t NameFlags(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return uint16_t{kFlagUtf8Name};
  }
  return 0;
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

bool RawDeflate(const std::string& data, std::string* out) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out->resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
  stream.avail_out = static_cast<uInt>(out->size());
  int status = deflate(&stream, Z_FINISH);
  out->resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END;
}

}  // namespace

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

bool ZipWriter::Add(const std::string& name, const std::string& data, int64_t modified, bool readOnly) {
  // The end record's fields as they will stand with this entry: one entry
  // more than its 16-bit count holds is refused, never wrapped to none.
  EndFields end;
  if (!NarrowToField(uint64_t{end_.count} + 1, &end.count) || data.size() >= kLargestPosition) return false;
  std::string deflated;
  if (!RawDeflate(data, &deflated)) return false;
  bool stored = deflated.size() >= data.size();
  const std::string& payload = stored ? data : deflated;
  std::string extra = TimestampBlock(modified);
  uint64_t localSize = kLocalHeaderFixedSize + name.size() + extra.size() + payload.size();
  uint64_t centralSize = kCentralHeaderFixedSize + name.size() + extra.size();
  if (entries_.size() + localSize + central_.size() + centralSize + kEndRecordFixedSize > kLargestPosition) return false;

  SharedFields fields{};
  fields.flags = NameFlags(name);
  fields.method = stored ? uint16_t{kMethodStored} : uint16_t{kMethodDeflated};
  fields.dosTime = DosDateTimeFromUnix(modified);
  fields.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  uint32_t offset = 0;
  if (!NarrowToField(payload.size(), &fields.compressedSize) || !NarrowToField(data.size(), &fields.size) ||
      !NarrowToField(name.size(), &fields.nameLength) || !NarrowToField(extra.size(), &fields.extraLength) ||
      !NarrowToField(entries_.size(), &offset) || !NarrowToField(central_.size() + centralSize, &end.directorySize) ||
      !NarrowToField(entries_.size() + localSize, &end.directoryOffset)) {
    return false;
  }
  Append32(entries_, kLocalHeaderSignature);
  AppendSharedFields(entries_, fields);
  entries_ += name;
  entries_ += extra;
  entries_ += payload;

  uint32_t mode = readOnly ? kModeReadOnlyFile : kModeFile;
  Append32(central_, kCentralHeaderSignature);
  Append16(central_, kVersionMadeByUnix);
  AppendSharedFields(central_, fields);
  Append16(central_, 0);  // comment
  Append16(central_, 0);  // disk
  Append16(central_, 0);  // internal attributes
  Append32(central_, mode << kUnixModeShift | kDosArchive | (readOnly ? kDosReadOnly : 0));
  Append32(central_, offset);
  central_ += name;
  central_ += extra;
  end_ = end;
  return true;
}

std::string ZipWriter::Finish() const {
  std::string archive = entries_ + central_;
  Append32(archive, kEndRecordSignature);
  Append16(archive, 0);  // this disk
  Append16(archive, 0);  // the directory's disk
  Append16(archive, end_.count);
  Append16(archive, end_.count);
  Append32(archive, end_.directorySize);
  Append32(archive, end_.directoryOffset);
  Append16(archive, 0);  // comment
  return archive;
}
