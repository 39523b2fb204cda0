// FILETIME and Unix time, one way each: FILETIME counts 100-nanosecond
// ticks since 1601-01-01 UTC, Unix time seconds since 1970-01-01 UTC. The
// ZIP reader turns "UT" blocks into FILETIMEs, the writer and pack go back.
#pragma once

#include <cstdint>

#include "platform/win32.h"

constexpr int64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;  // 1970-01-01 in FILETIME ticks

// The FILETIME of a Unix time, exact also before 1970 (back to 1601).
inline FILETIME UnixTimeToFileTime(int64_t seconds) {
  uint64_t ticks = static_cast<uint64_t>(kUnixEpochInFileTime + seconds * kFileTimeTicksPerSecond);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

// The Unix time of a FILETIME in whole seconds, rounded towards the past
// also before 1970.
inline int64_t FileTimeToUnixTime(const FILETIME& time) {
  int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
  int64_t since = ticks - kUnixEpochInFileTime;
  return since >= 0 ? since / kFileTimeTicksPerSecond
                    : -((-since + kFileTimeTicksPerSecond - 1) / kFileTimeTicksPerSecond);
}
