/*
 * Builds ZIP archives byte by byte for reader tests. Add queues ZipEntry values, deflating
 * method-8 entries that have no payload. Build writes an optional prefix, then each local header
 * with its name, extra field and payload, then the central directory, an optional Zip64 end record
 * with its locator, and the end record. Each field defaults through DeclaredOf to what the entry's
 * data implies, but the local header, central header and end record can each be overridden on
 * their own, so tests can make the copies disagree. ZipLayout receives every record's position,
 * counted from the start of the output including the prefix.
 */
#include "tests/support/zip_builder.h"

#include <zlib.h>

namespace fixtures {
namespace {

// Little-endian: low byte first.
void AppendU16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void AppendU32(std::string& out, uint32_t value) {
  AppendU16(out, value & 0xFFFF);
  AppendU16(out, value >> 16);
}

// What both headers of an entry say about its data, unless a test overrides
// one of them.
struct Declared {
  // Refers into the entry, so a Declared must not outlive the ZipEntry it came from.
  const std::string& payload;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
};

Declared DeclaredOf(const ZipEntry& e) {
  // The CRC and uncompressed size come from data and the compressed size from the payload, so 1000
  // bytes deflated to 40 declare 1000 and 40.
  const std::string& payload = e.payload ? *e.payload : e.data;
  return Declared{payload, e.crc ? *e.crc : Crc32(e.data),
                  e.compressedSize ? *e.compressedSize : static_cast<uint32_t>(payload.size()),
                  e.uncompressedSize ? *e.uncompressedSize : static_cast<uint32_t>(e.data.size())};
}

}  // namespace

uint32_t Crc32(const std::string& bytes) {
  // zlib's CRC-32, starting from 0, over the plain bytes.
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void PutU16(std::string& bytes, size_t at, uint16_t value) {
  // Overwrites bytes that already exist, so the string must already reach at + 1.
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& bytes, size_t at, uint32_t value) {
  PutU16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
  PutU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

ZipEntry Entry(const std::string& name, const std::string& data, uint16_t method) {
  ZipEntry entry;
  entry.name = name;
  entry.data = data;
  entry.method = method;
  return entry;
}

ZipEntry DirectoryEntry(const std::string& name) {
  ZipEntry entry = Entry(name, "");
  entry.externalAttributes = 0x41ED0010;
  return entry;
}

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  PutU32(bytes, 0, value);
  return bytes;
}

// The low 32 bits come first, as in little-endian.
std::string Le64(uint64_t value) { return Le32(static_cast<uint32_t>(value)) + Le32(static_cast<uint32_t>(value >> 32)); }

std::string Block(uint16_t id, const std::string& data) {
  std::string bytes(4, '\0');
  PutU16(bytes, 0, id);
  // The size field is the data's length as a 16-bit count.
  PutU16(bytes, 2, static_cast<uint16_t>(data.size()));
  return bytes + data;
}

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits give raw deflate without zlib's header and trailer, the form ZIP's method
  // 8 stores, at compression level 9.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized to deflateBound plus slack, so that one Z_FINISH call can complete; it is
  // then cut to total_out.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

ZipBuilder& ZipBuilder::Add(ZipEntry entry) {
  // A deflated entry stores its data compressed unless the test says otherwise.
  if (entry.method == 8 && !entry.payload) entry.payload = RawDeflate(entry.data);
  entries_.push_back(std::move(entry));
  return *this;
}

ZipBuilder& ZipBuilder::Prefix(std::string bytes) {
  prefix_ = std::move(bytes);
  return *this;
}

ZipBuilder& ZipBuilder::OffsetsFromFileStart() {
  offsetsFromFileStart_ = true;
  return *this;
}

ZipBuilder& ZipBuilder::Comment(std::string comment) {
  comment_ = std::move(comment);
  return *this;
}

// Each entry's local header, name, extra field and data; returns the
// offsets the central headers store.
std::vector<uint32_t> ZipBuilder::AppendLocalEntries(std::string& out, uint32_t bias, ZipLayout* where) const {
  std::vector<uint32_t> localOffsets;
  for (const ZipEntry& e : entries_) {
    Declared declared = DeclaredOf(e);
    const std::string& localName = e.localName ? *e.localName : e.name;
    where->localHeaders.push_back(static_cast<uint32_t>(out.size()));
    // Stored offsets leave out the prefix unless OffsetsFromFileStart was called, while the layout
    // keeps absolute positions: after a 100-byte prefix, the first header is at 100 in the layout
    // and 0 in its central header.
    localOffsets.push_back(static_cast<uint32_t>(out.size()) - bias);
    AppendU32(out, 0x04034b50);
    AppendU16(out, e.versionNeeded);
    // Local overrides change only the local header; the central header below always uses the
    // entry's own fields.
    AppendU16(out, e.localFlags ? *e.localFlags : e.flags);
    AppendU16(out, e.localMethod ? *e.localMethod : e.method);
    AppendU32(out, e.dosDateTime);
    AppendU32(out, e.localCrc ? *e.localCrc : declared.crc);
    AppendU32(out, e.localCompressedSize ? *e.localCompressedSize : declared.compressedSize);
    AppendU32(out, e.localUncompressedSize ? *e.localUncompressedSize : declared.uncompressedSize);
    AppendU16(out, static_cast<uint32_t>(localName.size()));
    AppendU16(out, static_cast<uint32_t>(e.localExtra.size()));
    out += localName;
    out += e.localExtra;
    out += declared.payload;
  }
  return localOffsets;
}

void ZipBuilder::AppendCentralDirectory(std::string& out, const std::vector<uint32_t>& localOffsets,
                                        ZipLayout* where) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ZipEntry& e = entries_[i];
    Declared declared = DeclaredOf(e);
    where->centralHeaders.push_back(static_cast<uint32_t>(out.size()));
    AppendU32(out, 0x02014b50);
    AppendU16(out, e.versionMadeBy);
    AppendU16(out, e.versionNeeded);
    AppendU16(out, e.flags);
    AppendU16(out, e.method);
    AppendU32(out, e.dosDateTime);
    AppendU32(out, declared.crc);
    AppendU32(out, declared.compressedSize);
    AppendU32(out, declared.uncompressedSize);
    AppendU16(out, static_cast<uint32_t>(e.name.size()));
    AppendU16(out, static_cast<uint32_t>(e.centralExtra.size()));
    AppendU16(out, static_cast<uint32_t>(e.comment.size()));
    AppendU16(out, 0);  // disk number start
    AppendU16(out, 0);  // internal attributes
    AppendU32(out, e.externalAttributes);
    AppendU32(out, localOffsets[i]);
    out += e.name;
    out += e.centralExtra;
    out += e.comment;
  }
}

// The Zip64 end record (56 bytes, no extensible data) and its locator, as a
// writer that learnt its sizes late puts them.
void ZipBuilder::AppendZip64EndRecords(std::string& out, uint32_t bias, uint32_t directoryStart,
                                       uint32_t directorySize) const {
  uint32_t recordOffset = static_cast<uint32_t>(out.size()) - bias;
  uint64_t count64 = entries_.size();
  AppendU32(out, 0x06064b50);
  AppendU32(out, 44);  // the record's size after this field: 8 bytes
  AppendU32(out, 0);
  AppendU16(out, 0x031E);  // made by
  AppendU16(out, 45);      // needed
  AppendU32(out, 0);       // this disk
  AppendU32(out, 0);       // directory's disk
  AppendU32(out, static_cast<uint32_t>(count64));
  AppendU32(out, 0);
  AppendU32(out, static_cast<uint32_t>(count64));
  AppendU32(out, 0);
  AppendU32(out, directorySize);
  AppendU32(out, 0);
  AppendU32(out, directoryStart - bias);
  AppendU32(out, 0);
  AppendU32(out, 0x07064b50);
  AppendU32(out, 0);  // disk of the Zip64 end record
  // The locator points at the Zip64 record's offset, taken before the record was written and
  // counted like every other stored offset.
  AppendU32(out, recordOffset);
  AppendU32(out, 0);
  AppendU32(out, 1);  // disks
}

void ZipBuilder::AppendEndRecord(std::string& out, uint32_t bias, uint32_t directoryStart, uint32_t directorySize) const {
  // The default counts are the number of entries as a 16-bit field.
  uint16_t count = static_cast<uint16_t>(entries_.size());
  AppendU32(out, 0x06054b50);
  AppendU16(out, thisDisk.value_or(0));
  AppendU16(out, centralDirectoryDisk.value_or(0));
  AppendU16(out, entriesOnThisDisk.value_or(count));
  AppendU16(out, totalEntries.value_or(count));
  AppendU32(out, centralDirectorySize.value_or(directorySize));
  // Counted from the same base as the local offsets, so it matches the stored headers.
  AppendU32(out, centralDirectoryOffset.value_or(directoryStart - bias));
  AppendU16(out, commentLength.value_or(static_cast<uint16_t>(comment_.size())));
  out += comment_;
}

std::string ZipBuilder::Build(ZipLayout* layout) const {
  std::string out = prefix_;
  uint32_t bias = offsetsFromFileStart_ ? 0 : static_cast<uint32_t>(prefix_.size());
  ZipLayout where;
  std::vector<uint32_t> localOffsets = AppendLocalEntries(out, bias, &where);
  // The directory's start is known only after all local entries are written.
  uint32_t directoryStart = static_cast<uint32_t>(out.size());
  where.centralDirectory = directoryStart;
  AppendCentralDirectory(out, localOffsets, &where);
  uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryStart;
  // The Zip64 records sit between the central directory and the end record, so the end record's
  // position is taken after them.
  if (zip64EndRecords) AppendZip64EndRecords(out, bias, directoryStart, directorySize);
  where.endRecord = static_cast<uint32_t>(out.size());
  AppendEndRecord(out, bias, directoryStart, directorySize);
  if (layout) *layout = where;
  return out;
}

}  // namespace fixtures
