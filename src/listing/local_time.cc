#include "listing/local_time.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerHour = kTicksPerSecond * 3600;
// The last hour whose end is within the signed range of ticks.
constexpr std::int64_t kLastWholeHour = INT64_MAX / kTicksPerHour - 1;

// The offset in ticks at `ticks`, or false when it cannot be converted.
bool offsetAt(std::int64_t ticks, std::int64_t* offset) {
  const FILETIME utc = fileTimeOf(ticks);
  FILETIME local;
  if (stampToLocalTime(&utc, &local) == 0) {
    return false;
  }
  *offset = static_cast<std::int64_t>(ticksOf(local)) - ticks;
  return true;
}

// The offset in seconds at the start of `hour`, or false when it has none in
// whole seconds or it cannot be told; kept in `offsets`.
bool offsetAtHour(LocalOffsets& offsets, std::int64_t hour, std::int32_t* seconds) {
  std::atomic<std::uint64_t>& slot =
      offsets.slots[(static_cast<std::uint64_t>(hour) * 0x9E3779B97F4A7C15u) >>
                    (64 - LocalOffsets::kSlotBits)];
  const std::uint64_t key = static_cast<std::uint64_t>(hour + 1) << 32;
  std::uint64_t kept = slot.load(std::memory_order_relaxed);
  if ((kept & ~std::uint64_t{0xFFFFFFFF}) != key) {
    std::int64_t offset;
    if (!offsetAt(hour * kTicksPerHour, &offset) || offset % kTicksPerSecond != 0 ||
        offset / kTicksPerSecond > INT32_MAX || offset / kTicksPerSecond < INT32_MIN) {
      return false;
    }
    kept = key | static_cast<std::uint32_t>(static_cast<std::int32_t>(offset / kTicksPerSecond));
    slot.store(kept, std::memory_order_relaxed);
  }
  *seconds = static_cast<std::int32_t>(kept & 0xFFFFFFFF);
  return true;
}

}  // namespace

SYSTEMTIME localCalendarTime(const FILETIME& utcTime) {
  SYSTEMTIME calendar{0, 1, 0, 1, 0, 0, 0, 0};
  FILETIME localTime;
  if (stampToLocalTime(&utcTime, &localTime) != 0) {
    FileTimeToSystemTime(&localTime, &calendar);
  }
  return calendar;
}

SYSTEMTIME localCalendarTime(LocalOffsets& offsets, const FILETIME& utcTime, StampOffset offset) {
  const std::uint64_t ticks = ticksOf(utcTime);
  SYSTEMTIME byBias;
  if (offset == StampOffset::kOfTheMoment && byBiasOfTheMoment(offsets, utcTime, &byBias)) {
    return byBias;
  }
  const std::uint64_t hour = ticks / kTicksPerHour;
  std::int32_t first;
  std::int32_t next;
  if (hour > static_cast<std::uint64_t>(kLastWholeHour) ||
      !offsetAtHour(offsets, static_cast<std::int64_t>(hour), &first) ||
      !offsetAtHour(offsets, static_cast<std::int64_t>(hour) + 1, &next) || first != next) {
    return localCalendarTime(utcTime);
  }
  // The offsets at the hour's start and at the next hour's agree, so the
  // zone kept it all through the hour, and every instant of it converts.
  SYSTEMTIME calendar{0, 1, 0, 1, 0, 0, 0, 0};
  const FILETIME local =
      fileTimeOf(static_cast<std::int64_t>(ticks) + std::int64_t{first} * kTicksPerSecond);
  FileTimeToSystemTime(&local, &calendar);
  return calendar;
}
