/*
 * Draws one progress line on the given stream, rewritten in place by a carriage return, and only
 * when the process's error handle is a character device. Updates come at most once per kInterval,
 * except when a phase completes or changes, and the rate counts from the phase's start; Done ends
 * the line.
 */
#include "crateload/pack_progress.h"

#include <cstring>

#include "platform/win32.h"

namespace {

constexpr auto kInterval = std::chrono::milliseconds(250);

}  // namespace

PackProgress::PackProgress(FILE* stream) : stream_(stream) {
  terminal_ = GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

void PackProgress::Packing(uint64_t done, uint64_t total) { Show("packing", done, total, done == total); }

void PackProgress::Finishing(uint64_t done, uint64_t total) { Show("finishing", done, total, done == total); }

void PackProgress::Show(const char* what, uint64_t done, uint64_t total, bool always) {
  if (!terminal_) return;
  auto now = std::chrono::steady_clock::now();
  // A new phase, told apart by its text, restarts the clock and is always shown.
  if (phase_ == nullptr || std::strcmp(phase_, what) != 0) {
    phase_ = what;
    phaseStart_ = now;
  } else if (!always && now - lastShown_ < kInterval) {
    return;
  }
  lastShown_ = now;
  double seconds = std::chrono::duration<double>(now - phaseStart_).count();
  double rate = seconds > 0.2 ? done / seconds : 0;
  // The rate and the time left once there is a rate to tell.
  char speed[64] = "";
  if (rate > 0 && done < total) {
    std::snprintf(speed, sizeof speed, ", %.1f MB/s, %.0f s left", rate / 1e6, (total - done) / rate + 0.5);
  } else if (rate > 0) {
    std::snprintf(speed, sizeof speed, ", %.1f MB/s", rate / 1e6);
  }
  char line[160];
  std::snprintf(line, sizeof line, "\r%s: %.1f of %.1f MB%s", what, done / 1e6, total / 1e6, speed);
  // Padding to 70 columns blanks what a longer earlier line left behind.
  std::fprintf(stream_, "%-70s", line);
  std::fflush(stream_);
  shown_ = true;
}

void PackProgress::Done() {
  if (shown_) std::fputs("\n", stream_);
  shown_ = false;
}
