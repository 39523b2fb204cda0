/*
 * Converts between Windows FILETIME values (100 ns ticks since 1601, held as two 32-bit halves)
 * and Linux timespec, time_t and calendar fields, and applies them to a descriptor's times.
 * TicksOf and FileTimeOf join and split the halves. TimespecOf and platform_linux::FileTimeOf
 * shift ticks across the Unix epoch offset. CalendarToFileTime validates calendar fields before
 * timegm converts them to seconds.
 */
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/linux/kernel_objects.h"

namespace {

// FILETIME counts 100 ns from 1601-01-01; Unix time counts seconds from 1970.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000;

// Joins the halves as unsigned before the signed cast, so a high half with its top bit set yields
// a negative tick count.
int64_t TicksOf(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME FileTimeOf(int64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return time;
}

// A null time becomes UTIME_OMIT, which futimens takes as leaving that time unchanged.
timespec TimespecOf(const FILETIME* time) {
  timespec when{};
  if (!time) {
    when.tv_nsec = UTIME_OMIT;
    return when;
  }
  int64_t sinceUnix = TicksOf(*time) - kUnixEpochInFileTime;
  int64_t seconds = sinceUnix / kTicksPerSecond;
  int64_t rest = sinceUnix % kTicksPerSecond;
  // C++ division truncates toward zero, so a time before 1970 needs its remainder moved into
  // 0..9999999. One tick before the Unix epoch gives sinceUnix -1, seconds 0 and rest -1. That is
  // corrected to seconds -1 and rest 9999999, so tv_nsec is 999999900.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  when.tv_sec = static_cast<time_t>(seconds);
  when.tv_nsec = static_cast<long>(rest * 100);
  return when;
}


bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Calendar fields in UTC to FILETIME, refusing fields that name no real time.
bool CalendarToFileTime(int year, int month, int day, int hour, int minute, int second, int milliseconds,
                        FILETIME* out) {
  // The day is checked against the month's real length, so 29 February passes in 1980 but not in
  // 1900. Hour, minute and second are checked only against their upper bounds.
  if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59 || milliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  int64_t seconds = static_cast<int64_t>(timegm(&fields));
  *out = FileTimeOf(kUnixEpochInFileTime + seconds * kTicksPerSecond + milliseconds * 10000LL);
  return true;
}

}  // namespace

namespace platform_linux {

FILETIME FileTimeOf(const timespec& when) {
  return ::FileTimeOf(kUnixEpochInFileTime + static_cast<int64_t>(when.tv_sec) * kTicksPerSecond + when.tv_nsec / 100);
}

}  // namespace platform_linux

using platform_linux::FileTimeOf;

BOOL SetFileTime(HANDLE file, const FILETIME* /*creationTime*/, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
  int fd = platform_linux::DescriptorOf(file);
  if (fd < 0) return FALSE;
  // Linux keeps no settable creation time; access and write times are real.
  timespec times[2] = {TimespecOf(lastAccessTime), TimespecOf(lastWriteTime)};
  if (futimens(fd, times) != 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime) {
  int fd = platform_linux::DescriptorOf(file);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return FALSE;
  // The creation time reported is the descriptor's last write time.
  if (creationTime) *creationTime = FileTimeOf(info.st_mtim);
  if (lastAccessTime) *lastAccessTime = FileTimeOf(info.st_atim);
  if (lastWriteTime) *lastWriteTime = FileTimeOf(info.st_mtim);
  return TRUE;
}

BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime) {
  // Unpacks the FAT fields. In the date, bits 9-15 are years since 1980, bits 5-8 the month and
  // bits 0-4 the day. In the time, bits 11-15 are the hour, bits 5-10 the minute and bits 0-4 the
  // seconds halved. A seconds field of 29 gives 58, while a month field of 0 is refused with
  // ERROR_INVALID_PARAMETER.
  return CalendarToFileTime((fatDate >> 9) + 1980, (fatDate >> 5) & 0x0F, fatDate & 0x1F, fatTime >> 11,
                            (fatTime >> 5) & 0x3F, (fatTime & 0x1F) * 2, 0, fileTime);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  return CalendarToFileTime(systemTime->wYear, systemTime->wMonth, systemTime->wDay, systemTime->wHour,
                            systemTime->wMinute, systemTime->wSecond, systemTime->wMilliseconds, fileTime);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  int64_t ticks = TicksOf(*fileTime);
  // A tick count beyond the signed 64-bit range comes out negative from TicksOf and is refused
  // here.
  if (ticks < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpochInFileTime / kTicksPerSecond);
  tm fields{};
  if (!gmtime_r(&seconds, &fields)) return FALSE;
  systemTime->wYear = static_cast<WORD>(fields.tm_year + 1900);
  systemTime->wMonth = static_cast<WORD>(fields.tm_mon + 1);
  systemTime->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  systemTime->wDay = static_cast<WORD>(fields.tm_mday);
  systemTime->wHour = static_cast<WORD>(fields.tm_hour);
  systemTime->wMinute = static_cast<WORD>(fields.tm_min);
  systemTime->wSecond = static_cast<WORD>(fields.tm_sec);
  // The sub-second ticks become milliseconds: a remainder of 1234567 ticks gives 123.
  systemTime->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10000);
  return TRUE;
}
