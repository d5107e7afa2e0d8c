// Local times through the kept offsets of whole hours against each stamp's
// own conversion, in a zone with daylight-saving changes: America/New_York,
// which the Windows build's tests give the process through TZ, and the
// port's select.
#include "listing/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "test_support/time_zone.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::int64_t kUnixEpoch = 116444736000000000;

std::int64_t ticksAt(std::int64_t unixSeconds) {
  return kUnixEpoch + unixSeconds * kTicksPerSecond;
}

bool same(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

// Minutes since 1970-01-01 00:00 of a calendar time (the civil-from-days
// arithmetic turned round).
std::int64_t minutesOf(const SYSTEMTIME& t) {
  const std::int64_t year = t.wYear - (t.wMonth <= 2 ? 1 : 0);
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (t.wMonth + (t.wMonth > 2 ? -3 : 9)) + 2) / 5 + t.wDay - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 1440 + t.wHour * 60 + t.wMinute;
}

// The offset in whole minutes at `ticks`, as the stamp's own conversion gives it.
std::int64_t offsetAt(std::int64_t ticks) {
  const FILETIME time = fileTime(static_cast<std::uint64_t>(ticks));
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&time, &utc);
  return minutesOf(localCalendarTime(time)) - minutesOf(utc);
}

class LocalTimeInNewYork : public testing::Test {
 protected:
#ifndef _WIN32
  void SetUp() override {
    useZone("America/New_York");
  }
  void TearDown() override {
    useZone("UTC");
  }
#endif
};

}  // namespace

// Each stamp takes the offset of its own date, not the zone's of the moment.
TEST_F(LocalTimeInNewYork, EachStampTakesTheOffsetOfItsOwnDate) {
  EXPECT_EQ(offsetAt(ticksAt(1768478400)), -300);  // 2026-01-15 12:00 UTC
  EXPECT_EQ(offsetAt(ticksAt(1782907200)), -240);  // 2026-07-01 12:00 UTC
}

// Through two years, at steps off every whole minute, and at every change
// (found by halving) the millisecond before, the instant, and the one after:
// the kept offsets give what each stamp's own conversion gives.
TEST_F(LocalTimeInNewYork, KeptOffsetsAreThoseOfEachStampsOwnConversion) {
  const auto offsets = std::make_unique<LocalOffsets>();
  const auto agree = [&](std::int64_t ticks) {
    const FILETIME time = fileTime(static_cast<std::uint64_t>(ticks));
    const SYSTEMTIME kept = localCalendarTime(*offsets, time);
    const SYSTEMTIME own = localCalendarTime(time);
    EXPECT_TRUE(same(kept, own)) << "at " << ticks << ": " << kept.wHour << ":" << kept.wMinute
                                 << " against " << own.wHour << ":" << own.wMinute;
  };
  const std::int64_t step = 37 * kTicksPerMinute + 1234567;
  int changes = 0;
  for (std::int64_t ticks = ticksAt(1735689600); ticks < ticksAt(1798761600); ticks += step) {
    agree(ticks);
    if (offsetAt(ticks) == offsetAt(ticks + step)) {
      continue;
    }
    ++changes;
    std::int64_t before = ticks;  // the offset of `ticks`
    std::int64_t after = ticks + step;
    while (after - before > 1) {
      const std::int64_t middle = before + (after - before) / 2;
      (offsetAt(middle) == offsetAt(ticks) ? before : after) = middle;
    }
    for (const std::int64_t around : {after - 10000, after, after + 10000, after - 10000}) {
      agree(around);
    }
  }
  EXPECT_EQ(changes, 4);  // spring and autumn of 2025 and of 2026
}

#ifdef _WIN32
// The stamps of a FAT volume take the zone's bias of the moment, as
// FileTimeToLocalFileTime applies it, a January and a July stamp the same;
// the same stamps' own offsets differ by the hour of summer time.
TEST_F(LocalTimeInNewYork, StampsOfTheMomentTakeTheZonesBiasOfTheMoment) {
  const auto offsets = std::make_unique<LocalOffsets>();
  for (const std::int64_t unixSeconds : {1768478400, 1782907200}) {  // 2026-01-15, 2026-07-01
    const FILETIME utc = fileTime(static_cast<std::uint64_t>(ticksAt(unixSeconds)));
    FILETIME local;
    ASSERT_NE(FileTimeToLocalFileTime(&utc, &local), 0);
    SYSTEMTIME expected{};
    FileTimeToSystemTime(&local, &expected);
    const SYSTEMTIME moment = localCalendarTime(*offsets, utc, StampOffset::kOfTheMoment);
    EXPECT_TRUE(same(moment, expected)) << "at " << unixSeconds << ": " << moment.wHour;
  }
  EXPECT_NE(offsetAt(ticksAt(1768478400)), offsetAt(ticksAt(1782907200)));
}
#endif

// A stamp that no calendar time holds has no local time.
TEST_F(LocalTimeInNewYork, OfAStampBeyondTheCalendarIsTheDefaults) {
  const auto offsets = std::make_unique<LocalOffsets>();
  const SYSTEMTIME time = localCalendarTime(*offsets, fileTime(0x8000000000000000));
  EXPECT_TRUE(same(time, SYSTEMTIME{0, 1, 0, 1, 0, 0, 0, 0}));
}

// Buenos Aires kept summer time over New Year 2008/2009 (from 2008-10-19 on),
// none over 2006/2007, and began it on 2007-12-30: in the Windows zone's
// rules, which the Windows build's tests give the process through TZ, the
// years differ there, and each stamp takes those of its local year, as the
// port's zone database gives them.
TEST(LocalTimeInBuenosAires, StampsAroundNewYearTakeTheRulesOfTheirLocalYear) {
#ifndef _WIN32
  useZone("America/Argentina/Buenos_Aires");
#endif
  struct Case {
    std::int64_t unixSeconds;
    SYSTEMTIME local;
  };
  const Case cases[] = {
      {1167611400, {2006, 12, 0, 31, 21, 30, 0, 0}},  // 2007-01-01 00:30 UTC
      {1167615000, {2006, 12, 0, 31, 22, 30, 0, 0}},  // 2007-01-01 01:30 UTC
      {1199147400, {2007, 12, 0, 31, 22, 30, 0, 0}},  // 2008-01-01 00:30 UTC
      {1230773400, {2008, 12, 0, 31, 23, 30, 0, 0}},  // 2009-01-01 01:30 UTC
      {1230777000, {2009, 1, 0, 1, 0, 30, 0, 0}},     // 2009-01-01 02:30 UTC
  };
  const auto offsets = std::make_unique<LocalOffsets>();
  for (const Case& c : cases) {
    const FILETIME time = fileTime(static_cast<std::uint64_t>(ticksAt(c.unixSeconds)));
    for (const SYSTEMTIME& local : {localCalendarTime(time), localCalendarTime(*offsets, time)}) {
      EXPECT_TRUE(same(local, c.local))
          << "at " << c.unixSeconds << ": " << local.wYear << "-" << local.wMonth << "-"
          << local.wDay << " " << local.wHour << ":" << local.wMinute;
    }
  }
#ifndef _WIN32
  useZone("UTC");
#endif
}

#ifdef _WIN32
// In a zone whose rules for a year cannot be read, Australia/Lord_Howe under
// Wine (which the Windows build's tests give the process through TZ), each
// stamp takes the zone's bias of the moment, as FileTimeToLocalFileTime
// applies it, not the defaults.
TEST(LocalTimeWithoutRulesOfTheYear, StampsTakeTheZonesBiasOfTheMoment) {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  TIME_ZONE_INFORMATION rules;
  ASSERT_TRUE(GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
              GetTimeZoneInformationForYear(2024, &zone, &rules) == 0)
      << "the zone's rules for 2024 can be read: run this test in a zone without them";
  const auto offsets = std::make_unique<LocalOffsets>();
  for (const std::uint64_t ticks :
       {k2024_03_07_090503_250, static_cast<std::uint64_t>(ticksAt(1782907200)),
        static_cast<std::uint64_t>(ticksAt(946684799))}) {  // 2026-07-01, 1999-12-31
    const FILETIME utc = fileTime(ticks);
    FILETIME local;
    ASSERT_NE(FileTimeToLocalFileTime(&utc, &local), 0);
    SYSTEMTIME expected{};
    FileTimeToSystemTime(&local, &expected);
    const SYSTEMTIME own = localCalendarTime(utc);
    EXPECT_TRUE(same(own, expected)) << "at " << ticks << ": " << own.wYear << "-" << own.wMonth
                                     << "-" << own.wDay << " " << own.wHour << ":"
                                     << own.wMinute;
    EXPECT_TRUE(same(localCalendarTime(*offsets, utc), expected)) << "at " << ticks;
  }
}
#endif
