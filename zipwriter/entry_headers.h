// The bytes of the records pack writes into a ZIP archive, in one place for
// the writer that builds an archive in memory and the one that streams it:
// an entry's local and central headers and the end record. Every count,
// size and offset goes into its field through NarrowToField, so a value too
// large for its field is refused instead of wrapped.
#pragma once

#include <cstdint>
#include <string>

namespace zip_entry {

// What both headers of one entry say about it.
struct EntryFields {
  std::string name;  // a name beyond ASCII is UTF-8, and marked so
  int64_t modified = 0;  // Unix seconds
  bool readOnly = false;
  uint32_t method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
};

// Appends the local header (signature, the shared fields, name, "UT"
// block). False, appending nothing, when a field cannot hold its value.
bool AppendLocalHeader(const EntryFields& entry, std::string* out);

// Appends the central directory header of an entry whose local header lies
// at `offset`. False, appending nothing, when a field cannot hold its value.
bool AppendCentralHeader(const EntryFields& entry, uint64_t offset, std::string* out);

// Appends the end record of `count` entries whose central directory of
// `centralSize` bytes starts at `centralOffset`. False, appending nothing,
// when a field cannot hold its value (65536 entries would read as none).
bool AppendEndRecord(uint64_t count, uint64_t centralSize, uint64_t centralOffset, std::string* out);

// The bytes an entry's two headers take, whatever its data: with the data,
// what an archive's size is made of.
uint64_t HeadersSize(size_t nameLength);

// The largest archive entries can make that hold `dataBytes` of data in all,
// whose headers take `headerBytes` (HeadersSize summed): every entry stored,
// as it is where deflate does not shrink it.
uint64_t LargestArchiveSize(uint64_t dataBytes, uint64_t headerBytes);

}  // namespace zip_entry

// A Unix time as a DOS date-time word (time low, date high), in UTC; times
// before 1980 or after 2107 take the nearest one the format holds.
uint32_t DosDateTimeFromUnix(int64_t seconds);
