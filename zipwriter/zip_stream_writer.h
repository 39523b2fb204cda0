// Writes a ZIP archive straight to where it goes, entry by entry, for
// payloads too large to hold in memory. An entry's local header goes out
// first and is written again once its method, CRC-32 and sizes are known;
// the central directory is kept in memory (a few dozen bytes an entry) and
// written at the end.
#pragma once

#include <cstdint>
#include <string>

#include "zipwriter/entry_headers.h"

// Where the archive goes. Positions count from the archive's first byte.
class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  // Writes at the current position and moves past what was written.
  virtual bool Write(const void* bytes, size_t size) = 0;
  virtual bool Seek(uint64_t position) = 0;
  virtual uint64_t Position() const = 0;
};

class ZipStreamWriter {
 public:
  explicit ZipStreamWriter(ArchiveSink& sink) : sink_(sink) {}

  // Starts an entry with its local header as `entry` describes it. False
  // when the archive holds all the entries its count field can, a field
  // cannot hold its value, or the sink fails.
  bool BeginEntry(const zip_entry::EntryFields& entry);
  // Appends to the entry's data.
  bool WriteData(const void* bytes, size_t size);
  // Goes back to the entry's first data byte, so that its data can be
  // written again another way.
  bool RestartData();
  // Ends the entry: its compressed size is what was written since its data
  // last started; the local header is written again when a field changed.
  // False when the archive would pass what the installer reads (2 GiB), or
  // the sink fails.
  bool FinishEntry(uint32_t method, uint32_t crc, uint64_t size);
  // Writes the central directory and the end record.
  bool Finish();

  uint32_t Count() const { return count_; }
  // The bytes of data written for the entry since its data last started.
  uint64_t DataWritten() const { return sink_.Position() - dataAt_; }

 private:
  ArchiveSink& sink_;
  zip_entry::EntryFields entry_;
  uint64_t headerAt_ = 0;
  uint64_t dataAt_ = 0;
  std::string central_;
  uint32_t count_ = 0;
};
