/*
 * Builds a zip archive in memory for the tests. Add compresses each entry with raw deflate, or
 * stores it when deflate does not shrink it, then builds its local and central headers and a trial
 * end record. Nothing is committed until all of these succeed and the archive stays within
 * kLargestPosition, so a refused Add leaves the writer unchanged. Finish concatenates the entries,
 * the central directory and the latest end record.
 */
#include "tests/support/memory_zip_writer.h"

#include <zlib.h>

#include "common/size_limit.h"
#include "ziparchive/zip_format.h"
#include "zipwriter/field_narrowing.h"

using namespace zip_format;

namespace {

// Negative window bits give raw deflate with no zlib header. Because the output is sized to
// deflateBound, one Z_FINISH call must finish the stream.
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

bool ZipWriter::Add(const std::string& name, const std::string& data, int64_t modified, bool readOnly) {
  if (data.size() >= kLargestPosition) return false;
  std::string deflated;
  if (!RawDeflate(data, &deflated)) return false;
  // A one-byte input cannot deflate below two bytes, so it is stored.
  bool stored = deflated.size() >= data.size();
  const std::string& payload = stored ? data : deflated;
  zip_entry::EntryFields fields;
  fields.name = name;
  fields.modified = modified;
  fields.readOnly = readOnly;
  fields.method = stored ? kMethodStored : kMethodDeflated;
  fields.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  fields.compressedSize = payload.size();
  fields.size = data.size();
  // The entry's records, and the end record as it will stand with it: one
  // entry more than its 16-bit count holds is refused, never wrapped to none.
  std::string local, central, end;
  // entries_ holds every earlier local header and payload, so its size is where this entry's local
  // header will start.
  if (!zip_entry::AppendLocalHeader(fields, &local) || !zip_entry::AppendCentralHeader(fields, entries_.size(), &central)) {
    return false;
  }
  // The sums are taken in 64 bits so they cannot wrap before they are compared with the limit.
  uint64_t entriesSize = uint64_t{entries_.size()} + local.size() + payload.size();
  uint64_t centralSize = uint64_t{central_.size()} + central.size();
  if (!zip_entry::AppendEndRecord(uint64_t{count_} + 1, centralSize, entriesSize, &end) ||
      entriesSize + centralSize + end.size() > kLargestPosition) {
    return false;
  }
  entries_ += local;
  entries_ += payload;
  central_ += central;
  // Only the newest end record is kept, since it counts every entry.
  end_.swap(end);
  ++count_;
  return true;
}

std::string ZipWriter::Finish() const {
  // With no entries the archive is a lone end record showing zero entries, zero size and zero
  // offset.
  if (count_ == 0) {
    std::string empty;
    zip_entry::AppendEndRecord(0, 0, 0, &empty);
    return empty;
  }
  return entries_ + central_ + end_;
}
