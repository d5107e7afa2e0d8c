#include "listing/local_time.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerHour = kTicksPerSecond * 3600;
// Kept for an hour that has no one offset: its stamps are converted one by
// one.
constexpr std::int32_t kNoSingleOffset = INT32_MIN;
// The last hour that ends within the signed range of ticks.
constexpr std::int64_t kLastWholeHour = (INT64_MAX - kTicksPerHour + 1) / kTicksPerHour;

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

// The offset in seconds that holds all through `hour`, or kNoSingleOffset.
std::int32_t offsetOfHour(std::int64_t hour) {
  std::int64_t first;
  std::int64_t last;
  if (!offsetAt(hour * kTicksPerHour, &first) ||
      !offsetAt(hour * kTicksPerHour + kTicksPerHour - 1, &last) || first != last ||
      first % kTicksPerSecond != 0 || first / kTicksPerSecond > INT32_MAX ||
      first / kTicksPerSecond <= kNoSingleOffset) {
    return kNoSingleOffset;
  }
  return static_cast<std::int32_t>(first / kTicksPerSecond);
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

SYSTEMTIME localCalendarTime(LocalOffsets& offsets, const FILETIME& utcTime) {
  const std::uint64_t ticks = ticksOf(utcTime);
  const std::uint64_t hour = ticks / kTicksPerHour;
  if (hour > static_cast<std::uint64_t>(kLastWholeHour)) {
    return localCalendarTime(utcTime);
  }
  std::atomic<std::uint64_t>& slot =
      offsets.slots[(hour * 0x9E3779B97F4A7C15u) >> (64 - LocalOffsets::kSlotBits)];
  const std::uint64_t key = (hour + 1) << 32;
  std::uint64_t kept = slot.load(std::memory_order_relaxed);
  if ((kept & ~std::uint64_t{0xFFFFFFFF}) != key) {
    kept = key | static_cast<std::uint32_t>(offsetOfHour(static_cast<std::int64_t>(hour)));
    slot.store(kept, std::memory_order_relaxed);
  }
  const auto seconds = static_cast<std::int32_t>(kept & 0xFFFFFFFF);
  if (seconds == kNoSingleOffset) {
    return localCalendarTime(utcTime);
  }
  // The hour's first and last instants convert, so every instant between
  // them does.
  SYSTEMTIME calendar{0, 1, 0, 1, 0, 0, 0, 0};
  const FILETIME local =
      fileTimeOf(static_cast<std::int64_t>(ticks) + std::int64_t{seconds} * kTicksPerSecond);
  FileTimeToSystemTime(&local, &calendar);
  return calendar;
}
