/*
 * Streams an archive through an ArchiveSink, one entry at a time. BeginEntry writes a provisional
 * local header and notes where it and the data start. FinishEntry rewrites that header if the
 * fields changed and queues the central header in memory. Finish writes the queued directory and
 * the end record.
 */
#include "zipwriter/zip_stream_writer.h"

#include "common/size_limit.h"
#include "ziparchive/zip_format.h"
#include "zipwriter/field_narrowing.h"

using zip_entry::EntryFields;

bool ZipStreamWriter::BeginEntry(const EntryFields& entry) {
  // One entry more than the end record's 16-bit count holds is refused here,
  // before anything of it is written.
  uint16_t count = 0;
  std::string header;
  if (!NarrowToField(uint64_t{count_} + 1, &count) || !zip_entry::AppendLocalHeader(entry, &header)) return false;
  entry_ = entry;
  headerAt_ = sink_.Position();
  if (!sink_.Write(header.data(), header.size())) return false;
  dataAt_ = sink_.Position();
  return true;
}

bool ZipStreamWriter::WriteData(const void* bytes, size_t size) { return sink_.Write(bytes, size); }

bool ZipStreamWriter::RestartData() { return sink_.Seek(dataAt_); }

bool ZipStreamWriter::FinishEntry(uint32_t method, uint32_t crc, uint64_t size) {
  uint64_t end = sink_.Position();
  EntryFields final = entry_;
  final.method = method;
  final.crc = crc;
  final.size = size;
  // The data's size is the distance from its start to the sink position; for example, data
  // starting at 100 with the sink at 350 gives 250.
  final.compressedSize = end - dataAt_;
  std::string central;
  if (!zip_entry::AppendCentralHeader(final, headerAt_, &central)) return false;
  // Room left for this entry's central header and the end record.
  if (end + central_.size() + central.size() + zip_format::kEndRecordFixedSize > kLargestPosition) return false;
  // Only method, CRC and sizes can differ, so the rewritten header keeps its length and overwrites
  // the old one in place.
  bool changed = final.method != entry_.method || final.crc != entry_.crc || final.size != entry_.size ||
                 final.compressedSize != entry_.compressedSize;
  if (changed) {
    std::string header;
    if (!zip_entry::AppendLocalHeader(final, &header) || !sink_.Seek(headerAt_) ||
        !sink_.Write(header.data(), header.size()) || !sink_.Seek(end)) {
      return false;
    }
  }
  // This is reached only after every check and write succeeded, so a failed entry leaves the
  // directory and count unchanged.
  central_ += central;
  ++count_;
  return true;
}

bool ZipStreamWriter::Finish() {
  uint64_t centralAt = sink_.Position();
  std::string end;
  if (!zip_entry::AppendEndRecord(count_, central_.size(), centralAt, &end) ||
      centralAt + central_.size() + end.size() > kLargestPosition) {
    return false;
  }
  return sink_.Write(central_.data(), central_.size()) && sink_.Write(end.data(), end.size());
}
