// How pack deflates a file: in pieces of kPieceSize bytes that compress
// independently, on as many threads as there are, yet join into one deflate
// stream. Each piece but the first is primed with the last 32 KiB of the
// piece before it (what a single stream would remember), and each but the
// last ends on a byte boundary with an empty stored block (a sync flush), so
// that the pieces' outputs, laid end to end, are the stream. The bytes
// depend on the data alone, never on which thread did the work.
#pragma once

#include <cstdint>
#include <string>

#include <zlib.h>

// The size of every piece of a file but its last; a file of this size or
// less is one piece.
constexpr size_t kPieceSize = 1 << 20;
// The history deflate can refer back into, and so what primes a piece.
constexpr size_t kDictionarySize = 32768;

struct PieceTask {
  std::string dictionary;  // the previous piece's last kDictionarySize bytes; none for a file's first
  std::string data;
  bool last = true;  // the file's last piece: its stream ends here
};

struct PieceResult {
  bool deflated = false;  // `bytes` holds deflate output; else the data as they were
  std::string bytes;
  uint32_t crc = 0;       // CRC-32 of the data
  uint32_t size = 0;      // the data's size
};

// One worker's deflate streams, reused from piece to piece.
class PieceDeflater {
 public:
  PieceDeflater();
  ~PieceDeflater();
  PieceDeflater(const PieceDeflater&) = delete;
  PieceDeflater& operator=(const PieceDeflater&) = delete;

  // Deflates one piece: `result` holds whichever of deflate's output and
  // the data is smaller (the data when equal, or when samples of a large
  // piece show that deflate finds nothing in it). False when zlib fails.
  bool Deflate(PieceTask& task, PieceResult* result);

 private:
  bool Run(z_stream& stream, const PieceTask& task, std::string* out);
  bool SampleSize(z_stream& stream, const char* data, size_t size, size_t* out);
  bool Judge(const std::string& data, z_stream** strategy);

  // Level 9 with the default strategy, and with the filtered one, which
  // text often prefers: a small piece tries both and keeps the smaller; a
  // large one goes the way its samples prefer.
  z_stream normal_{};
  z_stream filtered_{};
  std::string sample_;
  bool ready_ = false;
};

// Appends `size` bytes as deflate stored blocks (at most 65535 bytes each),
// starting on a byte boundary; the last block is final when `final` is.
void AppendStoredBlocks(const char* data, size_t size, bool final, std::string* out);
