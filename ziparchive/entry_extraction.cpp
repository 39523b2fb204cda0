#include "ziparchive/entry_extraction.h"

#include <cstring>
#include <new>

#include "common/little_endian.h"
#include "ziparchive/field_reader.h"
#include "ziparchive/zip_format.h"

using namespace zip_format;

namespace {

// Fetches the next piece of compressed input into the read buffer.
int32_t Refill(EntryReadState* entry) {
  uint32_t n = entry->compressedLeft < kReadBufferSize ? entry->compressedLeft : kReadBufferSize;
  if (SeekArchiveOffset(entry->source, entry->prefixLength, entry->position) != ZipOk) return ZipIoError;
  if (SourceRead(entry->readBuffer, n, 1, entry->source) != 1) return ZipIoError;
  entry->position += n;  // the seek above kept position + n within 31 bits
  entry->compressedLeft -= n;
  entry->stream.next_in = entry->readBuffer;
  entry->stream.avail_in = n;
  return ZipOk;
}

// inflate's verdict in the reader's codes: the one place zlib's codes are
// turned into ours (Z_ERRNO, for one, would read as ZipIoError).
int32_t FromInflate(int status) {
  switch (status) {
    case Z_OK: return ZipOk;
    // Z_STREAM_ERROR: the stream was never set up, since inflateInit2 found
    // no memory when the entry was opened.
    case Z_MEM_ERROR:
    case Z_STREAM_ERROR: return ZipOutOfMemory;
    // No progress is possible: the compressed data end before the stream.
    case Z_BUF_ERROR: return ZipBadFormat;
    default: return ZipBadData;
  }
}

void CopyStored(EntryReadState* entry) {
  z_stream& s = entry->stream;
  uInt k = s.avail_out < s.avail_in ? s.avail_out : s.avail_in;
  std::memcpy(s.next_out, s.next_in, k);
  s.next_in += k;
  s.avail_in -= k;
  s.next_out += k;
  s.avail_out -= k;
  s.total_out += k;
}

// The sizes of the Zip64 block in a local extra field: the uncompressed
// and the compressed size, both present in a local header. False when the
// field holds no such block or it cannot be read in full.
bool ReadZip64LocalSizes(ByteSource* source, uint32_t prefixLength, uint32_t extraOffset, uint32_t extraLength,
                         uint64_t* uncompressed, uint64_t* compressed) {
  uint32_t at = 0;
  while (at + kExtraBlockHeaderSize <= extraLength) {
    uint64_t blockOffset = static_cast<uint64_t>(extraOffset) + at;
    uint8_t head[kExtraBlockHeaderSize];
    if (blockOffset > 0xFFFFFFFFu ||
        SeekArchiveOffset(source, prefixLength, static_cast<uint32_t>(blockOffset)) != ZipOk ||
        SourceRead(head, sizeof head, 1, source) != 1) {
      return false;
    }
    uint32_t dataSize = LoadLittleEndian16(head + 2);
    if (LoadLittleEndian16(head) == kZip64ExtraId) {
      uint8_t sizes[kZip64LocalSizesLength];
      if (dataSize < sizeof sizes || at + kExtraBlockHeaderSize + sizeof sizes > extraLength ||
          SourceRead(sizes, sizeof sizes, 1, source) != 1) {
        return false;
      }
      *uncompressed = LoadLittleEndian64(sizes);
      *compressed = LoadLittleEndian64(sizes + 8);
      return true;
    }
    at += kExtraBlockHeaderSize + dataSize;
  }
  return false;
}

// Whether the local sizes are the central record's: directly, or, for a
// local field that holds the Zip64 marker (a writer that learnt the sizes
// only after the header, such as Info-ZIP zip reading standard input),
// through the local Zip64 block.
bool LocalSizesAgree(ZipReader* reader, uint32_t compressed, uint32_t uncompressed, uint32_t extraOffset,
                     uint32_t extraLength) {
  const EntryInfo& central = reader->currentInfo;
  if (compressed != kZip64SizeMarker && uncompressed != kZip64SizeMarker) {
    return compressed == central.compressedSize && uncompressed == central.uncompressedSize;
  }
  uint64_t zip64Uncompressed = 0, zip64Compressed = 0;
  if (!ReadZip64LocalSizes(reader->source, reader->prefixLength, extraOffset, extraLength, &zip64Uncompressed,
                           &zip64Compressed)) {
    return false;
  }
  uint64_t localCompressed = compressed == kZip64SizeMarker ? zip64Compressed : compressed;
  uint64_t localUncompressed = uncompressed == kZip64SizeMarker ? zip64Uncompressed : uncompressed;
  return localCompressed == central.compressedSize && localUncompressed == central.uncompressedSize;
}

}  // namespace

int32_t CheckLocalHeader(ZipReader* reader, uint32_t* variableSize, uint32_t* localExtraOffset,
                         uint32_t* localExtraSize) {
  *variableSize = 0;
  *localExtraOffset = 0;
  *localExtraSize = 0;
  ByteSource* source = reader->source;
  if (SeekArchiveOffset(source, reader->prefixLength, reader->currentLocalHeaderOffset) != ZipOk) {
    return ZipIoError;
  }
  const EntryInfo& central = reader->currentInfo;
  FieldReader fields(source);
  fields.Require(fields.U32() == kLocalHeaderSignature);
  fields.U16();  // version needed to extract
  uint32_t flags = fields.U16();
  fields.Require((flags & kFlagEncrypted) == (central.flags & kFlagEncrypted));
  uint32_t method = fields.U16();
  fields.Require(method == central.compressionMethod);
  fields.Require(method == kMethodStored || method == kMethodDeflated);
  fields.U32();  // DOS date-time
  // With a data descriptor the local CRC and sizes may be 0: the central
  // record's values count.
  bool descriptor = flags & kFlagDataDescriptor;
  uint32_t crc = fields.U32();
  fields.Require(descriptor || crc == central.crc32);
  uint32_t compressedSize = fields.U32();
  uint32_t uncompressedSize = fields.U32();
  uint32_t nameLength = fields.U16();
  fields.Require(nameLength == central.nameLength);
  uint32_t extraLength = fields.U16();

  uint64_t extraOffset = static_cast<uint64_t>(reader->currentLocalHeaderOffset) + kLocalHeaderFixedSize + nameLength;
  *variableSize = nameLength + extraLength;
  *localExtraOffset = extraOffset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(extraOffset);
  *localExtraSize = extraLength;
  // Looked at only while the header has passed so far: it may read the
  // extra field.
  if (fields.status() == ZipOk && !descriptor) {
    fields.Require(LocalSizesAgree(reader, compressedSize, uncompressedSize, *localExtraOffset, extraLength));
  }
  return fields.status();
}

int32_t OpenCurrentEntry(ZipReader* reader) {
  if (!reader || !reader->currentValid) return ZipBadArgument;
  if (reader->openEntry) CloseCurrentEntry(reader);
  if (reader->currentInfo.flags & kFlagEncrypted) return ZipEncrypted;

  uint32_t variableSize = 0, extraOffset = 0, extraSize = 0;
  if (CheckLocalHeader(reader, &variableSize, &extraOffset, &extraSize) != ZipOk) return ZipBadFormat;
  uint64_t dataStart =
      static_cast<uint64_t>(reader->currentLocalHeaderOffset) + kLocalHeaderFixedSize + variableSize;
  if (dataStart > 0xFFFFFFFFu) return ZipBadFormat;

  EntryReadState* entry = new (std::nothrow) EntryReadState{};
  if (!entry) return ZipOutOfMemory;
  entry->readBuffer = new (std::nothrow) uint8_t[kReadBufferSize];
  if (!entry->readBuffer) {
    delete entry;
    return ZipOutOfMemory;
  }

  const EntryInfo& info = reader->currentInfo;
  entry->expectedCrc = info.crc32;
  entry->compressionMethod = info.compressionMethod;
  entry->source = reader->source;
  entry->prefixLength = reader->prefixLength;
  if (info.compressionMethod == kMethodDeflated) {
    entry->stream.zalloc = Z_NULL;
    entry->stream.zfree = Z_NULL;
    entry->stream.opaque = Z_NULL;
    // A failure here surfaces as ZipOutOfMemory from the first read.
    if (inflateInit2(&entry->stream, -MAX_WBITS) == Z_OK) entry->streamInitialised = 1;
  }
  entry->compressedLeft = info.compressedSize;
  entry->uncompressedLeft = info.uncompressedSize;
  entry->stream.avail_in = 0;
  entry->position = static_cast<uint32_t>(dataStart);
  reader->openEntry = entry;
  return ZipOk;
}

int32_t ReadCurrentEntry(ZipReader* reader, void* buffer, uint32_t length) {
  if (!reader || !reader->openEntry) return ZipBadArgument;
  EntryReadState* entry = reader->openEntry;
  if (length == 0) return 0;

  z_stream& s = entry->stream;
  s.next_out = static_cast<Bytef*>(buffer);
  s.avail_out = length < entry->uncompressedLeft ? length : entry->uncompressedLeft;
  if (s.avail_out == 0) return 0;

  uint32_t delivered = 0;
  while (s.avail_out > 0) {
    if (s.avail_in == 0 && entry->compressedLeft > 0) {
      int32_t refilled = Refill(entry);
      if (refilled != ZipOk) return refilled;
    }
    Bytef* pieceStart = s.next_out;
    uLong totalBefore = s.total_out;
    int status = Z_OK;
    if (entry->compressionMethod == kMethodStored) {
      // Stored data that end before the declared size can make no more
      // progress: fail rather than wait for input that never comes.
      if (s.avail_in == 0) return ZipBadFormat;
      CopyStored(entry);
    } else {
      status = inflate(&s, Z_SYNC_FLUSH);
    }
    uint32_t k = static_cast<uint32_t>(s.total_out - totalBefore);
    entry->runningCrc = static_cast<uint32_t>(crc32(entry->runningCrc, pieceStart, k));
    entry->uncompressedLeft -= k;
    delivered += k;
    if (status == Z_STREAM_END) {
      // A stream that ends before the declared size is a cut file, not a whole one.
      return entry->uncompressedLeft == 0 ? static_cast<int32_t>(delivered) : ZipBadFormat;
    }
    if (status != Z_OK) return FromInflate(status);
  }
  return static_cast<int32_t>(delivered);
}

int32_t CloseCurrentEntry(ZipReader* reader) {
  if (!reader || !reader->openEntry) return ZipBadArgument;
  EntryReadState* entry = reader->openEntry;
  int32_t result =
      entry->uncompressedLeft == 0 && entry->runningCrc != entry->expectedCrc ? ZipCrcMismatch : ZipOk;
  delete[] entry->readBuffer;
  if (entry->streamInitialised) inflateEnd(&entry->stream);
  delete entry;
  reader->openEntry = nullptr;
  return result;
}
