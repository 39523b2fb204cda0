#include "crateload/payload_writer.h"

#include <algorithm>

#include "crateload/compression_pool.h"
#include "crateload/pack_limits.h"
#include "ziparchive/zip_format.h"

namespace {

// Pieces read but not yet written, at most: what bounds pack's memory (a
// piece in flight holds its data and its output, about 2 MiB).
constexpr unsigned kMostPiecesInFlight = 24;
// How long the writer waits for a piece before it tells the person again.
constexpr unsigned kProgressWait = 250;

uint64_t PieceCount(uint64_t size) { return size == 0 ? 1 : (size + kPieceSize - 1) / kPieceSize; }

// The archive inside the image: its positions count from its first byte.
class ArchiveInImage : public ArchiveSink {
 public:
  explicit ArchiveInImage(pe::ImageSink& image) : image_(image), base_(image.Position()) {}
  bool Write(const void* bytes, size_t size) override { return image_.Write(bytes, size); }
  bool Seek(uint64_t position) override { return image_.Seek(base_ + position); }
  uint64_t Position() const override { return image_.Position() - base_; }

 private:
  pe::ImageSink& image_;
  uint64_t base_;
};

}  // namespace

PayloadWriter::~PayloadWriter() {
  if (reading_ != INVALID_HANDLE_VALUE) CloseHandle(reading_);
}

bool PayloadWriter::Fail(const std::string& subject, const std::string& why) {
  if (failure_.why.empty()) failure_ = Refusal{subject, why};
  return false;
}

bool PayloadWriter::FailFile(size_t index, const std::string& why) {
  return Fail(ShownPath(shownFolder_, PrintableName(listing_.files[index].name.c_str())), why);
}

bool PayloadWriter::Put(const std::string& bytes) {
  return (zip_->WriteData(bytes.data(), bytes.size()) || Fail("the installer", "it cannot be written")) && WithinLimit();
}

// Stops as soon as the payload passes what an installer can carry, naming
// the file being written then: most often the one too large.
bool PayloadWriter::WithinLimit() {
  std::string tooLarge = PayloadPassedProblem(archive_->Position(), done_, listing_.bytes);
  if (tooLarge.empty()) return true;
  if (writeFile_ < listing_.files.size()) return FailFile(writeFile_, "refused, " + tooLarge);
  return Fail(shownFolder_, "refused, " + tooLarge);
}

bool PayloadWriter::WriteData(pe::ImageSink& sink) {
  ArchiveInImage archive(sink);
  ZipStreamWriter zip(archive);
  archive_ = &archive;
  zip_ = &zip;
  uint64_t pieces = 0;
  for (const SourceFile& file : listing_.files) pieces += PieceCount(file.size);
  unsigned inFlight = std::min(2 * jobs_ + 2, kMostPiecesInFlight);
  CompressionPool pool(std::min(jobs_, inFlight));
  for (uint64_t next = 0; next < pieces;) {
    if (submitted_ < pieces && submitted_ - next < inFlight) {
      if (!ReadPiece(pool)) return false;
      continue;
    }
    PieceResult piece;
    bool failed = false;
    if (!pool.Take(next, kProgressWait, &piece, &failed)) {
      progress_.Packing(done_, listing_.bytes);
      continue;
    }
    if (failed) return FailFile(writeFile_, "zlib could not deflate it");
    if (!WritePiece(piece)) return false;
    ++next;
    progress_.Packing(done_, listing_.bytes);
  }
  if (!zip.Finish()) return Fail("the installer", "its payload cannot be written");
  archiveSize_ = archive.Position();
  return WithinLimit();
}

// Reads the next piece of the payload and hands it to the pool.
bool PayloadWriter::ReadPiece(CompressionPool& pool) {
  const SourceFile& file = listing_.files[readFile_];
  if (readAt_ == 0) {
    reading_ = CreateFileW(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reading_ == INVALID_HANDLE_VALUE) return FailFile(readFile_, "cannot read the file: " + PlatformReason(GetLastError()));
    if (GetFileType(reading_) != FILE_TYPE_DISK) return FailFile(readFile_, "it is no longer a file");
    history_.clear();
  }
  PieceTask task;
  size_t length = static_cast<size_t>(std::min<uint64_t>(file.size - readAt_, kPieceSize));
  task.data.resize(length);
  DWORD got = 0;
  // A read that succeeds leaves the last error as it was: only its result tells a failure from a short file.
  if (length > 0 && !ReadFile(reading_, &task.data[0], static_cast<DWORD>(length), &got, nullptr)) {
    return FailFile(readFile_, "cannot read the file: " + PlatformReason(GetLastError()));
  }
  if (got != length) return FailFile(readFile_, "it changed while it was packed: it is shorter than it was");
  task.dictionary.swap(history_);
  readAt_ += length;
  task.last = readAt_ == file.size;
  if (task.last) {
    // Nothing may follow what the listing said: a file that grew since is not packed cut short.
    char more = 0;
    DWORD extra = 0;
    bool grew = ReadFile(reading_, &more, 1, &extra, nullptr) && extra > 0;
    CloseHandle(reading_);
    reading_ = INVALID_HANDLE_VALUE;
    if (grew) return FailFile(readFile_, "it changed while it was packed: it is longer than it was");
    ++readFile_;
    readAt_ = 0;
  } else {
    history_.assign(task.data, length - kDictionarySize, kDictionarySize);
  }
  pool.Submit(submitted_++, std::move(task));
  return true;
}

// Writes the next piece in the payload's order.
bool PayloadWriter::WritePiece(const PieceResult& piece) {
  const SourceFile& file = listing_.files[writeFile_];
  bool first = writeAt_ == 0;
  writeAt_ += piece.size;
  done_ += piece.size;
  bool last = writeAt_ == file.size;
  if (first && last) return WriteWholeEntry(file, piece);
  if (first) {
    zip_entry::EntryFields entry{file.name, file.modified, file.readOnly, zip_format::kMethodStored, 0, 0, 0};
    if (!zip_->BeginEntry(entry)) return Fail("the installer", "its payload cannot be written");
    asIs_ = true;
    crc_ = 0;
    written_ = 0;
  }
  return WritePieceOfEntry(file, piece, last);
}

// A file that is one piece: everything about it is known at once.
bool PayloadWriter::WriteWholeEntry(const SourceFile& file, const PieceResult& piece) {
  uint32_t method = piece.deflated ? zip_format::kMethodDeflated : zip_format::kMethodStored;
  zip_entry::EntryFields entry{file.name, file.modified, file.readOnly, method, piece.crc,
                               piece.bytes.size(), piece.size};
  if (!zip_->BeginEntry(entry) || !Put(piece.bytes) || !zip_->FinishEntry(method, piece.crc, piece.size)) {
    return Fail("the installer", "its payload cannot be written");
  }
  writeAt_ = 0;
  ++writeFile_;
  return true;
}

bool PayloadWriter::WritePieceOfEntry(const SourceFile& file, const PieceResult& piece, bool last) {
  if (asIs_ && piece.deflated) {
    // The first piece that deflates: what went before it as it was becomes
    // stored blocks of the one deflate stream.
    if (written_ > 0 && (!zip_->RestartData() || !CopyFromFile(writeFile_, written_, crc_, true))) return false;
    asIs_ = false;
  }
  crc_ = written_ == 0 ? piece.crc : static_cast<uint32_t>(crc32_combine(crc_, piece.crc, piece.size));
  written_ += piece.size;
  std::string blocks;
  if (!asIs_ && !piece.deflated) AppendStoredBlocks(piece.bytes.data(), piece.bytes.size(), last, &blocks);
  if (!Put(blocks.empty() ? piece.bytes : blocks)) return false;
  return !last || FinishPiecedEntry(file);
}

bool PayloadWriter::FinishPiecedEntry(const SourceFile& file) {
  uint32_t method = asIs_ ? zip_format::kMethodStored : zip_format::kMethodDeflated;
  if (!asIs_ && zip_->DataWritten() >= file.size) {
    // Deflate did not pay for the whole file after all: store it.
    if (!zip_->RestartData() || !CopyFromFile(writeFile_, file.size, crc_, false)) return false;
    method = zip_format::kMethodStored;
  }
  if (!zip_->FinishEntry(method, crc_, file.size)) return Fail("the installer", "its payload cannot be written");
  writeAt_ = 0;
  ++writeFile_;
  return true;
}

// Writes the first `length` bytes of file `index` again, as they are or as
// stored blocks, from the file; they must be what was read the first time.
bool PayloadWriter::CopyFromFile(size_t index, uint64_t length, uint32_t crc, bool asStoredBlocks) {
  HANDLE file = CreateFileW(listing_.files[index].path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailFile(index, "cannot read the file: " + PlatformReason(GetLastError()));
  std::string piece(kPieceSize, '\0'), blocks;
  uint32_t again = 0;
  bool ok = true;
  std::string why = "it changed while it was packed";
  for (uint64_t at = 0; ok && at < length;) {
    size_t size = static_cast<size_t>(std::min<uint64_t>(length - at, kPieceSize));
    DWORD got = 0;
    if (!ReadFile(file, &piece[0], static_cast<DWORD>(size), &got, nullptr)) {
      why = "cannot read the file: " + PlatformReason(GetLastError());
      ok = false;
    }
    if (!ok || got != size) break;
    again = static_cast<uint32_t>(crc32(again, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(size)));
    blocks.clear();
    if (asStoredBlocks) AppendStoredBlocks(piece.data(), size, false, &blocks);
    ok = asStoredBlocks ? Put(blocks) : zip_->WriteData(piece.data(), size);
    at += size;
  }
  CloseHandle(file);
  if (!ok || again != crc) return FailFile(index, why);
  return true;
}
