// The payload of a folder, written as a ZIP archive straight into the
// installer: files are read in pieces on this thread (the one I/O thread),
// deflated on the compression pool's, and written here in the payload's
// order, with few pieces in flight at once. An entry is deflated when that
// makes it smaller and stored otherwise, as a whole: a large file whose
// pieces do not deflate is written as it is, and rewritten from its file in
// the rare case that the choice turns out wrong at its end. A file that
// changed size since the listing is refused, and so is a payload that
// passes the limit of pack_limits.h, as soon as it does.
#pragma once

#include <cstdint>
#include <string>

#include "crateload/pack_listing.h"
#include "crateload/pack_progress.h"
#include "crateload/piece_deflater.h"
#include "crateload/session.h"
#include "peimage/image_sink.h"
#include "platform/win32.h"
#include "zipwriter/zip_stream_writer.h"

class CompressionPool;

class PayloadWriter : public pe::ResourceStream {
 public:
  // `folder` as the user gave it, for messages; `jobs` threads compress.
  PayloadWriter(const char* folder, const FolderListing& listing, unsigned jobs, PackProgress& progress)
      : shownFolder_(PrintableName(folder)), listing_(listing), jobs_(jobs), progress_(progress) {}
  ~PayloadWriter() override;

  bool WriteData(pe::ImageSink& sink) override;

  // Why WriteData stopped: the file (or the installer) and what went wrong.
  const Refusal& Failure() const { return failure_; }
  uint64_t ArchiveSize() const { return archiveSize_; }

 private:
  bool Fail(const std::string& subject, const std::string& why);
  bool FailFile(size_t index, const std::string& why);
  bool ReadPiece(CompressionPool& pool);
  bool WritePiece(const PieceResult& piece);
  bool WriteWholeEntry(const SourceFile& file, const PieceResult& piece);
  bool WritePieceOfEntry(const SourceFile& file, const PieceResult& piece, bool last);
  bool FinishPiecedEntry(const SourceFile& file);
  bool CopyFromFile(size_t index, uint64_t length, uint32_t crc, bool asStoredBlocks);
  bool Put(const std::string& bytes);
  bool WithinLimit();

  std::string shownFolder_;
  const FolderListing& listing_;
  unsigned jobs_;
  PackProgress& progress_;
  ArchiveSink* archive_ = nullptr;
  ZipStreamWriter* zip_ = nullptr;
  Refusal failure_;
  uint64_t archiveSize_ = 0;

  // Reading: the file and where in it, the previous piece's end.
  size_t readFile_ = 0;
  uint64_t readAt_ = 0;
  HANDLE reading_ = INVALID_HANDLE_VALUE;
  std::string history_;
  uint64_t submitted_ = 0;

  // Writing: the entry, its next piece, whether its pieces so far were
  // written as they are (none deflated yet), its CRC-32 so far.
  size_t writeFile_ = 0;
  uint64_t writeAt_ = 0;
  bool asIs_ = true;
  uint32_t crc_ = 0;
  uint64_t written_ = 0;
  uint64_t done_ = 0;
};
