// FileTimeToLocalFileTime and FileTimeToSystemTime in plain arithmetic, with
// the local zone's offset taken from localtime_r for each stamp's own instant,
// and the FILETIME of a POSIX stamp. Nothing is kept from one call to the
// next.
#include <time.h>

#include <cstddef>
#include <cstdint>

#include "platform/posix/file_time.h"
#include "platform/win32.h"

namespace {

constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;

bool toTicks(const FILETIME* time, std::int64_t* ticks) {
  const std::uint64_t value =
      (static_cast<std::uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime;
  if (value > static_cast<std::uint64_t>(INT64_MAX)) {
    return false;
  }
  *ticks = static_cast<std::int64_t>(value);
  return true;
}

FILETIME fromTicks(std::int64_t ticks) {
  const auto value = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// The zone's offset from UTC at the second `seconds`, or false when there is
// none. A zone changes its offset only at whole seconds, so the offset of a
// second is that of every instant in it.
bool offsetAt(time_t seconds, long* offset) {
  struct tm fields;
  if (localtime_r(&seconds, &fields) == nullptr) {
    return false;
  }
  *offset = fields.tm_gmtoff;
  return true;
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* utcTime, FILETIME* localTime) {
  std::int64_t ticks;
  if (!toTicks(utcTime, &ticks)) {
    return 0;
  }
  const time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpochSeconds);
  long zoneOffset;
  if (!offsetAt(seconds, &zoneOffset)) {
    return 0;
  }
  const std::int64_t offset = static_cast<std::int64_t>(zoneOffset) * kTicksPerSecond;
  if ((offset > 0 && ticks > INT64_MAX - offset) || ticks + offset < 0) {
    return 0;
  }
  *localTime = fromTicks(ticks + offset);
  return 1;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* calendar) {
  std::int64_t ticks;
  if (!toTicks(time, &ticks)) {
    return 0;
  }
  const std::int64_t days = ticks / kTicksPerDay;
  const std::int64_t inDay = ticks % kTicksPerDay;

  // Civil date from a day count in the proleptic Gregorian calendar, counted
  // in 400-year eras from 0000-03-01 so that leap days fall at the end of a year.
  const std::int64_t fromMarch0000 = days + 584694;  // 1601-01-01 is day 584694.
  const std::int64_t era = fromMarch0000 / 146097;
  const std::int64_t dayOfEra = fromMarch0000 - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  calendar->wYear = static_cast<WORD>(year);
  calendar->wMonth = static_cast<WORD>(month);
  calendar->wDay = static_cast<WORD>(day);
  calendar->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday.
  calendar->wHour = static_cast<WORD>(inDay / (kTicksPerSecond * 3600));
  calendar->wMinute = static_cast<WORD>(inDay / (kTicksPerSecond * 60) % 60);
  calendar->wSecond = static_cast<WORD>(inDay / kTicksPerSecond % 60);
  calendar->wMilliseconds = static_cast<WORD>(inDay / 10000 % 1000);
  return 1;
}

FILETIME toFileTime(std::int64_t seconds, long nanoseconds) {
  // The seconds that may fit: from 1601-01-01 to the second in which the
  // signed 64-bit tick count ends; within that second, the ticks up to its end.
  constexpr std::int64_t kLatest = INT64_MAX / kTicksPerSecond - kUnixEpochSeconds;
  if (seconds < -kUnixEpochSeconds || seconds > kLatest) {
    return FILETIME{0xFFFFFFFF, 0xFFFFFFFF};
  }
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(seconds + kUnixEpochSeconds) * kTicksPerSecond +
      static_cast<std::uint64_t>(nanoseconds / 100);
  if (ticks > static_cast<std::uint64_t>(INT64_MAX)) {
    return FILETIME{0xFFFFFFFF, 0xFFFFFFFF};
  }
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
