#include "crateload/piece_deflater.h"

#include <algorithm>

namespace {

constexpr int kWindowBits = -15;  // raw deflate, a 32 KiB window
static_assert(size_t{1} << -kWindowBits == kDictionarySize, "a piece is primed with exactly deflate's window");
// The most memory deflate may use (384 KiB a stream): its larger blocks and
// hash make large text 0.1 % smaller than the default level, at the same
// speed; small files come out the same.
constexpr int kMemoryLevel = 9;
constexpr size_t kLargestStoredBlock = 65535;
// A piece up to this size is deflated both ways and the smaller kept; a
// larger one is judged by samples of it first.
constexpr size_t kTriedWhole = 65536;
constexpr size_t kSampleSize = 16384;
constexpr size_t kSamples = 4;

}  // namespace

PieceDeflater::PieceDeflater() {
  ready_ = deflateInit2(&normal_, Z_BEST_COMPRESSION, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
  ready_ = deflateInit2(&filtered_, Z_BEST_COMPRESSION, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_FILTERED) == Z_OK && ready_;
}

PieceDeflater::~PieceDeflater() {
  deflateEnd(&normal_);
  deflateEnd(&filtered_);
}

bool PieceDeflater::Run(z_stream& stream, const PieceTask& task, std::string* out) {
  if (deflateReset(&stream) != Z_OK) return false;
  if (!task.dictionary.empty() &&
      deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(task.dictionary.data()),
                           static_cast<uInt>(task.dictionary.size())) != Z_OK) {
    return false;
  }
  // Room for the worst case and the sync flush's empty stored block.
  out->resize(deflateBound(&stream, static_cast<uLong>(task.data.size())) + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(task.data.data()));
  stream.avail_in = static_cast<uInt>(task.data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
  stream.avail_out = static_cast<uInt>(out->size());
  int status = deflate(&stream, task.last ? Z_FINISH : Z_SYNC_FLUSH);
  out->resize(out->size() - stream.avail_out);
  // Everything taken and, for a sync flush, room left over: the flush is whole.
  return task.last ? status == Z_STREAM_END : status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
}

// Deflates `size` bytes alone with `stream`'s strategy: the output's size.
bool PieceDeflater::SampleSize(z_stream& stream, const char* data, size_t size, size_t* out) {
  if (deflateReset(&stream) != Z_OK) return false;
  sample_.resize(deflateBound(&stream, static_cast<uLong>(size)));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(&sample_[0]);
  stream.avail_out = static_cast<uInt>(sample_.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
  *out = stream.total_out;
  return true;
}

// Judges a large piece by samples spread over it, each deflated both ways:
// which strategy suits it, or that deflate finds nothing to take (random or
// already compressed data), when it is kept as it is without deflating the
// whole. The samples are the data's own, so the choice is the same on
// every machine.
bool PieceDeflater::Judge(const std::string& data, z_stream** strategy) {
  size_t normal = 0, filtered = 0, sampled = 0;
  for (size_t i = 0; i < kSamples; ++i) {
    size_t at = (data.size() - kSampleSize) / (kSamples - 1) * i;
    size_t a = 0, b = 0;
    if (!SampleSize(normal_, data.data() + at, kSampleSize, &a) || !SampleSize(filtered_, data.data() + at, kSampleSize, &b)) {
      return false;
    }
    normal += a;
    filtered += b;
    sampled += kSampleSize;
  }
  *strategy = std::min(normal, filtered) >= sampled ? nullptr : filtered < normal ? &filtered_ : &normal_;
  return true;
}

bool PieceDeflater::Deflate(PieceTask& task, PieceResult* result) {
  if (!ready_) return false;
  result->size = static_cast<uint32_t>(task.data.size());
  result->crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(task.data.data()), static_cast<uInt>(task.data.size())));
  std::string deflated, other;
  if (task.data.size() <= kTriedWhole) {
    // Small: both ways, the smaller kept.
    if (!Run(normal_, task, &deflated) || !Run(filtered_, task, &other)) return false;
    if (other.size() < deflated.size()) deflated.swap(other);
  } else {
    z_stream* strategy = nullptr;
    if (!Judge(task.data, &strategy)) return false;
    if (strategy && !Run(*strategy, task, &deflated)) return false;
  }
  result->deflated = !deflated.empty() && deflated.size() < task.data.size();
  result->bytes = result->deflated ? std::move(deflated) : std::move(task.data);
  return true;
}

void AppendStoredBlocks(const char* data, size_t size, bool final, std::string* out) {
  size_t at = 0;
  do {
    size_t length = std::min(size - at, kLargestStoredBlock);
    bool last = at + length == size;
    out->push_back(static_cast<char>(final && last ? 1 : 0));  // BFINAL, BTYPE 00, the rest of the byte padding
    out->push_back(static_cast<char>(length & 0xFF));
    out->push_back(static_cast<char>(length >> 8));
    out->push_back(static_cast<char>(~length & 0xFF));
    out->push_back(static_cast<char>((~length >> 8) & 0xFF));
    out->append(data + at, length);
    at += length;
  } while (at < size);
}
