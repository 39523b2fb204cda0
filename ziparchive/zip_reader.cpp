#include "ziparchive/zip_reader.h"

#include <new>

#include "common/size_limit.h"
#include "ziparchive/entry_extraction.h"
#include "ziparchive/field_reader.h"
#include "ziparchive/zip_format.h"

using namespace zip_format;

namespace {

struct EndRecord {
  uint32_t thisDisk;
  uint32_t centralDirectoryDisk;
  uint32_t entriesOnThisDisk;
  uint32_t totalEntries;
  uint32_t centralDirectorySize;
  uint32_t centralDirectoryOffset;
  uint32_t commentLength;
};

int32_t ReadEndRecord(ByteSource* source, uint32_t position, EndRecord* record) {
  FieldReader fields(source, SeekArchiveOffset(source, 0, position));
  fields.U32();  // the signature, already matched by the search
  record->thisDisk = fields.U16();
  record->centralDirectoryDisk = fields.U16();
  record->entriesOnThisDisk = fields.U16();
  record->totalEntries = fields.U16();
  record->centralDirectorySize = fields.U32();
  record->centralDirectoryOffset = fields.U32();
  record->commentLength = fields.U16();
  fields.Require(record->entriesOnThisDisk == record->totalEntries);
  fields.Require(record->thisDisk == 0 && record->centralDirectoryDisk == 0);
  return fields.status();
}

// The Zip64 end record and its locator that a writer may put between the
// central directory and the end record, when it did not know the sizes in
// advance (Info-ZIP zip reading standard input).
constexpr uint32_t kZip64TrailerSize = kZip64EndRecordSize + kZip64LocatorSize;

// True when the Zip64 records lie right before the end record at
// `endPosition` (relative to the source's baseOffset).
bool HasZip64Trailer(ByteSource* source, uint32_t endPosition) {
  if (endPosition < kZip64TrailerSize) return false;
  FieldReader locator(source, SeekArchiveOffset(source, 0, endPosition - kZip64LocatorSize));
  if (locator.U32() != kZip64LocatorSignature || locator.status() != ZipOk) return false;
  FieldReader record(source, SeekArchiveOffset(source, 0, endPosition - kZip64TrailerSize));
  bool isRecord = record.U32() == kZip64EndRecordSignature;
  uint32_t sizeLow = record.U32();
  uint32_t sizeHigh = record.U32();
  return record.status() == ZipOk && isRecord && sizeLow == kZip64EndRecordSize - kZip64EndRecordHeadSize &&
         sizeHigh == 0;
}

// Reads `size` bytes of a variable-length field into `buffer` when both are
// above 0, after skipping what earlier fields left unread.
int32_t SkipThenRead(ByteSource* source, uint32_t* toSkip, void* buffer, uint32_t size) {
  if (*toSkip > 0) {
    if (*toSkip > kLargestPosition || SourceSeek(source, static_cast<int32_t>(*toSkip), OriginCurrent) != 0) {
      return ZipIoError;
    }
    *toSkip = 0;
  }
  if (size > 0 && SourceRead(buffer, size, 1, source) != 1) return ZipIoError;
  return ZipOk;
}

// Names and comments: the whole text and a NUL when it is shorter than the
// buffer, else as much as fits and no NUL. Returns how many bytes to take.
uint32_t TakeText(char* buffer, uint32_t bufferSize, uint32_t length) {
  if (length < bufferSize) {
    buffer[length] = '\0';
    return length;
  }
  return bufferSize;
}

int32_t ReadCurrentHeader(ZipReader* reader) {
  int32_t result = ReadEntryRecord(reader, &reader->currentInfo, &reader->currentLocalHeaderOffset,
                                   nullptr, 0, nullptr, 0, nullptr, 0);
  reader->currentValid = result == ZipOk ? 1 : 0;
  return result;
}

}  // namespace

ZipReader* OpenZipReader(ByteSource* source) {
  if (!source) return nullptr;

  uint32_t endPosition = FindEndRecord(source);
  EndRecord end{};
  bool accepted = endPosition != 0 && ReadEndRecord(source, endPosition, &end) == ZipOk;

  // The central directory must end at or before the end record. Added in 64
  // bits: a huge offset must not wrap around and pass.
  uint64_t trailerAt = static_cast<uint64_t>(source->baseOffset) + endPosition;
  uint64_t directoryEnd = static_cast<uint64_t>(end.centralDirectoryOffset) + end.centralDirectorySize;
  accepted = accepted && trailerAt >= directoryEnd;
  // Zip64 records between the two would pass for bytes before the archive:
  // where there is room for them, they are looked for and stepped over. The
  // end record's own 32-bit fields still give the directory's place.
  if (accepted && trailerAt - directoryEnd >= kZip64TrailerSize && HasZip64Trailer(source, endPosition)) {
    trailerAt -= kZip64TrailerSize;
  }
  accepted = accepted && trailerAt - directoryEnd <= 0xFFFFFFFFu;

  ZipReader* reader = accepted ? new (std::nothrow) ZipReader{} : nullptr;
  if (!reader) {
    SourceClose(source);
    return nullptr;
  }
  reader->source = source;
  reader->entryCount = end.entriesOnThisDisk;
  reader->commentLength = end.commentLength;
  reader->prefixLength = static_cast<uint32_t>(trailerAt - directoryEnd);
  reader->endRecordPosition = endPosition;
  reader->centralDirectorySize = end.centralDirectorySize;
  reader->centralDirectoryOffset = end.centralDirectoryOffset;
  reader->openEntry = nullptr;
  // From here on positions are plain positions in the underlying data; the
  // prefix length maps archive offsets onto them.
  source->baseOffset = 0;
  GoToFirstEntry(reader);
  return reader;
}

int32_t CloseZipReader(ZipReader* reader) {
  if (!reader) return ZipBadArgument;
  if (reader->openEntry) CloseCurrentEntry(reader);
  SourceClose(reader->source);
  delete reader;
  return ZipOk;
}

int32_t ReadEntryRecord(ZipReader* reader, EntryInfo* info, uint32_t* localHeaderOffset,
                        char* name, uint32_t nameSize, void* extra, uint32_t extraSize,
                        char* comment, uint32_t commentSize) {
  if (!reader) return ZipBadArgument;
  ByteSource* source = reader->source;

  EntryInfo record{};
  FieldReader fields(source, SeekArchiveOffset(source, reader->prefixLength, reader->currentRecordOffset));
  if (fields.status() == ZipOk) fields.Require(fields.U32() == kCentralHeaderSignature);
  record.versionMadeBy = fields.U16();
  record.versionNeeded = fields.U16();
  record.flags = fields.U16();
  record.compressionMethod = fields.U16();
  record.dosDateTime = fields.U32();
  record.crc32 = fields.U32();
  record.compressedSize = fields.U32();
  record.uncompressedSize = fields.U32();
  record.nameLength = fields.U16();
  record.extraLength = fields.U16();
  record.commentLength = fields.U16();
  record.diskNumberStart = fields.U16();
  record.internalAttributes = fields.U16();
  record.externalAttributes = fields.U32();
  uint32_t localOffset = fields.U32();
  if (fields.status() != ZipOk) return fields.status();

  uint32_t toSkip = record.nameLength;
  if (name) {
    uint32_t taken = TakeText(name, nameSize, record.nameLength);
    if (taken > 0 && SourceRead(name, taken, 1, source) != 1) return ZipIoError;
    toSkip -= taken;
  }
  if (extra) {
    uint32_t taken = record.extraLength < extraSize ? record.extraLength : extraSize;
    int32_t result = SkipThenRead(source, &toSkip, extra, taken);
    if (result != ZipOk) return result;
    toSkip += record.extraLength - taken;
  } else {
    toSkip += record.extraLength;
  }
  if (comment) {
    uint32_t taken = TakeText(comment, commentSize, record.commentLength);
    int32_t result = SkipThenRead(source, &toSkip, comment, taken);
    if (result != ZipOk) return result;
  }

  if (info) *info = record;
  if (localHeaderOffset) *localHeaderOffset = localOffset;
  return ZipOk;
}

int32_t GetCurrentEntryInfo(ZipReader* reader, EntryInfo* info, char* name, uint32_t nameSize,
                            void* extra, uint32_t extraSize, char* comment, uint32_t commentSize) {
  return ReadEntryRecord(reader, info, nullptr, name, nameSize, extra, extraSize, comment, commentSize);
}

int32_t GoToFirstEntry(ZipReader* reader) {
  if (!reader) return ZipBadArgument;
  reader->currentRecordOffset = reader->centralDirectoryOffset;
  reader->currentIndex = 0;
  return ReadCurrentHeader(reader);
}

int32_t GoToNextEntry(ZipReader* reader) {
  if (!reader) return ZipBadArgument;
  if (!reader->currentValid) return ZipNoMoreEntries;
  if (static_cast<uint64_t>(reader->currentIndex) + 1 >= reader->entryCount) return ZipNoMoreEntries;

  const EntryInfo& info = reader->currentInfo;
  uint64_t next = static_cast<uint64_t>(reader->currentRecordOffset) + kCentralHeaderFixedSize +
                  info.nameLength + info.extraLength + info.commentLength;
  // An offset past 32 bits cannot be read; saturating makes the read fail.
  reader->currentRecordOffset = next > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(next);
  reader->currentIndex += 1;
  return ReadCurrentHeader(reader);
}
