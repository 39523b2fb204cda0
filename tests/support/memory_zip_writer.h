// Writes a ZIP archive into memory, the whole-file way and with zlib's
// defaults, over the same record bytes as pack's streaming writer: the
// reference the tests hold that writer's bytes to. Each entry is deflated (raw deflate,
// best compression) unless that does not make it smaller, then stored; it
// carries its modification time as a DOS date-time (in UTC, so that the
// bytes do not depend on the machine's time zone) and as an extended
// timestamp block ("UT"), and a Unix mode. The same entries in the same
// order give the same bytes; the records' bytes are entry_headers'.
#pragma once

#include <cstdint>
#include <string>

#include "zipwriter/entry_headers.h"

class ZipWriter {
 public:
  // Adds an entry whose file was last written at `modified` (Unix seconds).
  // A name beyond ASCII must be UTF-8: it is marked so.
  // False, adding nothing, when zlib fails or the archive would pass what
  // the installer reads: 65535 entries, 2 GiB.
  bool Add(const std::string& name, const std::string& data, int64_t modified, bool readOnly);

  // The archive: the entries, then the central directory and the end record.
  std::string Finish() const;

  uint32_t Count() const { return count_; }

 private:
  std::string entries_;
  std::string central_;
  uint32_t count_ = 0;
  std::string end_;  // the end record as it stands with the entries added
};
