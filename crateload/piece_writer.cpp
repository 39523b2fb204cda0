/*
 * Lets one entry's output be written while the next piece is filled, using two buffers: the caller
 * fills one, and a worker thread writes the other through WriteFile. Write hands a filled buffer
 * over, Finish waits for the last write and reports any failure. One mutex guards the shared
 * fields, and one condition variable signals each change.
 */
#include "crateload/piece_writer.h"

PieceWriter::~PieceWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

char* PieceWriter::Write(HANDLE file, DWORD count) {
  // Started with the first large entry: most archives never need it.
  if (!thread_.joinable()) thread_ = std::thread(&PieceWriter::Work, this);
  std::unique_lock<std::mutex> lock(mutex_);
  // Only one piece is ever pending, so once data_ is null the buffer returned below is not being
  // written.
  changed_.wait(lock, [this] { return data_ == nullptr; });  // the other buffer is free again
  file_ = file;
  data_ = buffers_[next_];
  count_ = count;
  next_ = 1 - next_;
  lock.unlock();
  changed_.notify_all();
  return buffers_[next_];
}

bool PieceWriter::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return data_ == nullptr; });
  bool ok = !failed_;
  // Cleared so that the next entry's writes start without an earlier failure.
  failed_ = false;
  return ok;
}

void PieceWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return data_ != nullptr || stopping_; });
    // The predicate checks data_ first, so a piece already handed over is written before stopping
    // takes effect.
    if (!data_) return;
    HANDLE file = file_;
    const char* data = data_;
    DWORD count = count_;
    // Unlocked during the slow write so that other threads can take the mutex meanwhile.
    lock.unlock();
    DWORD written = 0;
    bool ok = WriteFile(file, data, count, &written, nullptr) && written == count;
    lock.lock();
    failed_ = failed_ || !ok;
    data_ = nullptr;
    changed_.notify_all();
  }
}
