/*
 * Runs a fixed set of worker threads that deflate numbered pieces. Submit appends a task to a FIFO
 * under one mutex and wakes one worker. Each worker deflates with its own PieceDeflater, outside
 * the lock, then files the result in a map keyed by sequence number. Take waits for one particular
 * number. The destructor sets stopping_, wakes every worker and joins them; tasks still queued are
 * dropped.
 */
#include "crateload/compression_pool.h"

#include <chrono>

CompressionPool::CompressionPool(unsigned threads) {
  // A request for 0 threads still starts one worker.
  for (unsigned i = 0; i < (threads ? threads : 1); ++i) workers_.emplace_back([this] { Work(); });
}

CompressionPool::~CompressionPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned CompressionPool::Processors() {
  unsigned count = std::thread::hardware_concurrency();
  return count ? count : 1;
}

void CompressionPool::Submit(uint64_t sequence, PieceTask task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.emplace_back(sequence, std::move(task));
  }
  queued_.notify_one();
}

bool CompressionPool::Take(uint64_t sequence, unsigned milliseconds, PieceResult* result, bool* failed) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is rechecked on each wakeup, so a notify for another piece does not end the
  // wait. On timeout, false is returned and the result stays stored for a later Take.
  bool ready = finished_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return done_.count(sequence) > 0; });
  if (!ready) return false;
  auto found = done_.find(sequence);
  *result = std::move(found->second.result);
  *failed = found->second.failed;
  done_.erase(found);
  return true;
}

void CompressionPool::Work() {
  PieceDeflater deflater;
  for (;;) {
    std::pair<uint64_t, PieceTask> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      // stopping_ is tested before the queue, so pending tasks are abandoned rather than finished.
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    Done done;
    done.failed = !deflater.Deflate(task.second, &done.result);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.emplace(task.first, std::move(done));
    }
    // notify_all, because each waiting Take wants a different number; notify_one could wake the
    // wrong one.
    finished_.notify_all();
  }
}
