// Writes an entry's pieces to its file on a thread of its own, so that the
// next piece inflates while the last one is written: on a machine with two
// cores a large entry then costs little more than its inflating.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win32.h"

class PieceWriter {
 public:
  static constexpr DWORD kPieceSize = 1 << 18;

  PieceWriter() = default;
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // A buffer of kPieceSize bytes to fill next.
  char* Free() { return buffers_[next_]; }
  // Hands the filled buffer over to be written to `file`; returns the other
  // buffer once its own write (if any) is done. Failures are kept for Finish.
  char* Write(HANDLE file, DWORD count);
  // Waits until every piece handed over is written: false when a write failed.
  bool Finish();

 private:
  void Work();

  char buffers_[2][kPieceSize];
  int next_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The piece waiting to be written, if any.
  HANDLE file_ = INVALID_HANDLE_VALUE;
  const char* data_ = nullptr;
  DWORD count_ = 0;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;  // started by the first Write
};
