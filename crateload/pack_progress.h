// How far pack has come, for a person at a terminal: bytes done of bytes
// in all, the rate and the time left, a few times a second, while files are
// compressed and while the installer is finished; nothing when the error
// stream is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "peimage/image_sink.h"

class PackProgress : public pe::FinishingProgress {
 public:
  explicit PackProgress(FILE* stream);

  // `done` of `total` bytes of the files read and compressed.
  void Packing(uint64_t done, uint64_t total);
  // `done` of `total` bytes of the written installer checked over.
  void Finishing(uint64_t done, uint64_t total) override;
  // Ends the line, if one was shown.
  void Done();

 private:
  void Show(const char* what, uint64_t done, uint64_t total, bool always);

  FILE* stream_;
  bool terminal_;
  bool shown_ = false;
  const char* phase_ = nullptr;
  std::chrono::steady_clock::time_point phaseStart_;
  std::chrono::steady_clock::time_point lastShown_;
};
