// Entry extraction: checks the current entry's local header against its
// central record and delivers the entry's bytes (copied when stored, inflated
// when deflated) in pieces of the caller's choosing, with a running CRC-32
// that is compared when the entry is closed.
#pragma once

#include <cstdint>

#include <zlib.h>

#include "ziparchive/zip_reader.h"

struct EntryReadState {
  uint8_t* readBuffer;  // owned, kReadBufferSize bytes of compressed input
  z_stream stream;      // also the bookkeeping of a stored copy
  uint32_t position;    // archive offset of the next compressed byte to fetch
  uint32_t streamInitialised;
  uint32_t runningCrc;
  uint32_t expectedCrc;
  uint32_t compressedLeft;
  uint32_t uncompressedLeft;
  ByteSource* source;  // the reader's, not owned
  uint32_t compressionMethod;
  uint32_t prefixLength;
};

constexpr uint32_t kReadBufferSize = 16384;

// Reads the current entry's local header. Stores the local name length plus
// extra length, the local extra field's archive offset (without the prefix)
// and its length, whatever the status. ZipOk, ZipIoError, or ZipBadFormat
// when a signature, method, name length, encryption flag or (without data
// descriptor) CRC or size disagrees. A local size that holds the Zip64 marker
// agrees when the local extra field's Zip64 block gives the central record's
// size.
int32_t CheckLocalHeader(ZipReader* reader, uint32_t* variableSize, uint32_t* localExtraOffset,
                         uint32_t* localExtraSize);

// Opens the current entry, closing any open one first. ZipOk; ZipBadArgument
// without a reader or a valid current entry; ZipEncrypted for an entry marked
// encrypted (general-purpose flag bit 0), whose bytes would only pass for
// corrupt data; ZipBadFormat when the local header does not check out;
// ZipOutOfMemory.
int32_t OpenCurrentEntry(ZipReader* reader);

// Delivers up to `length` bytes, never more than the entry's declared size
// left: the count (above 0), 0 once everything was delivered, or a negative
// code: ZipBadArgument (no open entry), ZipIoError (input unreachable or
// short), ZipBadFormat (the data end before the declared size), ZipBadData
// (corrupt deflate data), ZipOutOfMemory (inflate found no memory, or none
// was there to set it up when the entry was opened).
int32_t ReadCurrentEntry(ZipReader* reader, void* buffer, uint32_t length);

// Closes the open entry. ZipCrcMismatch when all declared bytes were
// delivered and their CRC-32 differs from the expected one, else ZipOk;
// ZipBadArgument without a reader or an open entry.
int32_t CloseCurrentEntry(ZipReader* reader);
