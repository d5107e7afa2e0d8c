// Local calendar times of UTC stamps, on any thread.
#ifndef DIRPEEK_LISTING_LOCAL_TIME_H_
#define DIRPEEK_LISTING_LOCAL_TIME_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/win32.h"
#include "search/collector_calls.h"

// The local calendar time of a UTC stamp; year 0, January 1st, 0:00:00.000
// when the local conversion fails.
SYSTEMTIME localCalendarTime(const FILETIME& utcTime);

// The zone's offsets at the starts of the UTC hours met so far, where every
// thread that converts sees them. Where an hour's start and the next hour's
// have the same offset, the zone keeps it all through the hour unless it
// changes it and back within the hour, which no zone does (the closest
// changes of the tz database are four days apart): a stamp of that hour takes
// it. A stamp of an hour whose two offsets differ is converted on its own.
// Neighbouring hours share the offset between them.
// Files share few hours even where each has a second of its own (9,322 on the
// benchmark tree, 3,326 on /usr/share, 2 on the Linux sources), so few
// conversions reach the platform, whose (glibc's localtime_r) take one lock of
// the process.
struct LocalOffsets {
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
                "a slot is read and written whole without a lock");
  static constexpr int kSlotBits = 14;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  // An hour's number plus one in the high half, the offset in seconds at its
  // start in the low half; 0 when empty. One word, so a slot is read whole or
  // not at all.
  std::atomic<std::uint64_t> slots[kSlots] = {};
  // The zone's bias of the moment, in ticks, for the stamps that take it
  // (StampOffset::kOfTheMoment): taken at the first such stamp, so that every
  // row of a listing, on whatever thread it is made, has the same;
  // kNoBiasYet until then.
  static constexpr std::int64_t kNoBiasYet = INT64_MIN;
  std::atomic<std::int64_t> biasOfTheMoment{kNoBiasYet};
};

// The same as localCalendarTime(utcTime), through `offsets`, where the stamp
// takes its own offset; with StampOffset::kOfTheMoment, by the zone's bias of
// the moment, as FileTimeToLocalFileTime applies it on Windows (on the port,
// whose volumes all keep UTC, each stamp takes its own). Safe on any number
// of threads at once.
SYSTEMTIME localCalendarTime(LocalOffsets& offsets, const FILETIME& utcTime,
                             StampOffset offset = StampOffset::kOwn);

// The ticks of a FILETIME, and the FILETIME of ticks.
inline std::uint64_t ticksOf(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME fileTimeOf(std::int64_t ticks) {
  const auto value = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// The platform's part (local_time-win32.cc, local_time-posix.cc).
//
// `utcTime` in local time by the zone's offset at the stamp's own moment;
// zero where it cannot be converted.
BOOL stampToLocalTime(const FILETIME* utcTime, FILETIME* localTime);
// The local calendar time of `utcTime` by the zone's bias of the moment, in
// `calendar`, for a stamp that takes it; false where the stamp is to take its
// own offset instead: always on the port, and on Windows where the bias
// cannot be told.
bool byBiasOfTheMoment(LocalOffsets& offsets, const FILETIME& utcTime, SYSTEMTIME* calendar);

#endif  // DIRPEEK_LISTING_LOCAL_TIME_H_
