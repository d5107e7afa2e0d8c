// Local calendar times of UTC stamps, on any thread.
#ifndef DIRPEEK_LISTING_LOCAL_TIME_H_
#define DIRPEEK_LISTING_LOCAL_TIME_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// The local calendar time of a UTC stamp; year 0, January 1st, 0:00:00.000
// when the local conversion fails.
SYSTEMTIME localCalendarTime(const FILETIME& utcTime);

// The zone's offsets of the UTC days met so far, where every thread that
// converts sees them. A day's offset is kept when its first and its last
// instant have the same one: no zone changes its offset twice within a day
// (the closest changes of the tz database are four days apart), so that
// offset is the offset of every instant of the day. A day with a change in
// it is converted a stamp at a time. Files share few days even where each
// has a second of its own, so few conversions reach the platform, whose
// (glibc's localtime_r) take one lock of the process.
struct LocalDays {
  static constexpr std::size_t kSlots = 1024;
  // A day's number plus one in the high half, its offset in seconds in the
  // low half; 0 when empty. One word, so a slot is read whole or not at all.
  std::atomic<std::uint64_t> slots[kSlots] = {};
};

// The same as localCalendarTime(utcTime), through `days`. Safe on any number
// of threads at once.
SYSTEMTIME localCalendarTime(LocalDays& days, const FILETIME& utcTime);

#endif  // DIRPEEK_LISTING_LOCAL_TIME_H_
