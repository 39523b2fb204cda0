// Writes a ZIP archive into memory for crateload pack. Each entry is
// deflated (raw deflate, best compression) unless that does not make it
// smaller, then stored; it carries its modification time as a DOS date-time
// (in UTC, so that the bytes do not depend on the machine's time zone) and
// as an extended timestamp block ("UT"), and a Unix mode. The same entries in
// the same order give the same bytes.
#pragma once

#include <cstdint>
#include <string>

class ZipWriter {
 public:
  // Adds an entry whose file was last written at `modified` (Unix seconds).
  // A name beyond ASCII must be UTF-8: it is marked so.
  // False, adding nothing, when zlib fails or the archive would pass what
  // the installer reads: 65535 entries, 2 GiB.
  bool Add(const std::string& name, const std::string& data, int64_t modified, bool readOnly);

  // The archive: the entries, then the central directory and the end record.
  std::string Finish() const;

  uint32_t Count() const { return end_.count; }

 private:
  // The end record's fields, narrowed when the entry that changes them is added.
  struct EndFields {
    uint16_t count = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
  };

  std::string entries_;
  std::string central_;
  EndFields end_;
};

// A Unix time as a DOS date-time word (time low, date high), in UTC; times
// before 1980 or after 2107 take the nearest one the format holds.
uint32_t DosDateTimeFromUnix(int64_t seconds);
