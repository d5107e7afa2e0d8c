#include "listing/local_time.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;
// The last day that ends within the signed range of ticks.
constexpr std::int64_t kLastWholeDay = (INT64_MAX - kTicksPerDay + 1) / kTicksPerDay;

std::uint64_t ticksOf(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME fileTimeOf(std::int64_t ticks) {
  const auto value = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// The offset in ticks at `ticks`, or false when it cannot be converted.
bool offsetAt(std::int64_t ticks, std::int64_t* offset) {
  const FILETIME utc = fileTimeOf(ticks);
  FILETIME local;
  if (FileTimeToLocalFileTime(&utc, &local) == 0) {
    return false;
  }
  *offset = static_cast<std::int64_t>(ticksOf(local)) - ticks;
  return true;
}

SYSTEMTIME calendarOf(std::int64_t localTicks) {
  SYSTEMTIME calendar{0, 1, 0, 1, 0, 0, 0, 0};
  const FILETIME local = fileTimeOf(localTicks);
  FileTimeToSystemTime(&local, &calendar);
  return calendar;
}

// The offset in seconds that holds all through `day`, or false when it has
// none or it cannot be told.
bool offsetOfDay(std::int64_t day, std::int32_t* seconds) {
  std::int64_t first;
  std::int64_t last;
  if (!offsetAt(day * kTicksPerDay, &first) ||
      !offsetAt(day * kTicksPerDay + kTicksPerDay - 1, &last) || first != last ||
      first % kTicksPerSecond != 0 || first / kTicksPerSecond > INT32_MAX ||
      first / kTicksPerSecond < INT32_MIN) {
    return false;
  }
  *seconds = static_cast<std::int32_t>(first / kTicksPerSecond);
  return true;
}

}  // namespace

SYSTEMTIME localCalendarTime(const FILETIME& utcTime) {
  SYSTEMTIME calendar{0, 1, 0, 1, 0, 0, 0, 0};
  FILETIME localTime;
  if (FileTimeToLocalFileTime(&utcTime, &localTime) != 0) {
    FileTimeToSystemTime(&localTime, &calendar);
  }
  return calendar;
}

SYSTEMTIME localCalendarTime(LocalDays& days, const FILETIME& utcTime) {
  const std::uint64_t ticks = ticksOf(utcTime);
  const std::uint64_t day = ticks / kTicksPerDay;
  if (day > static_cast<std::uint64_t>(kLastWholeDay)) {
    return localCalendarTime(utcTime);
  }
  static_assert(LocalDays::kSlots == 1024, "the hash below picks one of 1024");
  std::atomic<std::uint64_t>& slot = days.slots[(day * 0x9E3779B97F4A7C15u) >> 54];
  const std::uint64_t key = (day + 1) << 32;
  std::uint64_t kept = slot.load(std::memory_order_relaxed);
  if ((kept & ~std::uint64_t{0xFFFFFFFF}) != key) {
    std::int32_t seconds;
    if (!offsetOfDay(static_cast<std::int64_t>(day), &seconds)) {
      return localCalendarTime(utcTime);
    }
    kept = key | static_cast<std::uint32_t>(seconds);
    slot.store(kept, std::memory_order_relaxed);
  }
  // The day's first and last instants convert, so every instant between
  // them does.
  const auto offset = static_cast<std::int64_t>(static_cast<std::int32_t>(kept & 0xFFFFFFFF));
  return calendarOf(static_cast<std::int64_t>(ticks) + offset * kTicksPerSecond);
}
