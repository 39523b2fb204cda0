// The threads pack compresses on. Pieces go in numbered in the payload's
// order and come out by number, whichever thread finished first; the caller
// keeps few in flight, so memory stays bounded whatever the payload.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "crateload/piece_deflater.h"

class CompressionPool {
 public:
  // Starts `threads` workers (at least one).
  explicit CompressionPool(unsigned threads);
  // Stops the workers, dropping what they have not done.
  ~CompressionPool();
  CompressionPool(const CompressionPool&) = delete;
  CompressionPool& operator=(const CompressionPool&) = delete;

  // Queues piece number `sequence`; numbers go up by one from 0.
  void Submit(uint64_t sequence, PieceTask task);
  // Takes piece `sequence`'s result once it is done, waiting at most
  // `milliseconds`: false when it is not done yet. `failed` tells whether
  // zlib failed on it.
  bool Take(uint64_t sequence, unsigned milliseconds, PieceResult* result, bool* failed);

  // The number of processors, what --jobs defaults to.
  static unsigned Processors();

 private:
  struct Done {
    PieceResult result;
    bool failed;
  };
  void Work();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<std::pair<uint64_t, PieceTask>> tasks_;
  std::map<uint64_t, Done> done_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
