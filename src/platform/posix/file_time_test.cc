#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "listing/local_time.h"
#include "platform/posix/file_time.h"
#include "platform/win32.h"
#include "test_support/time_zone.h"

namespace {

constexpr std::uint64_t k2024_01_01_1200 = 133485840000000000;
constexpr std::uint64_t k2024_07_01_1200 = 133643088000000000;
constexpr std::uint64_t kHour = 36000000000;

struct Fields {
  int year, month, day, hour, minute, second, millisecond, dayOfWeek;
};

Fields fieldsOf(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek};
}

bool operator==(const Fields& a, const Fields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond &&
         a.dayOfWeek == b.dayOfWeek;
}

std::ostream& operator<<(std::ostream& out, const Fields& f) {
  return out << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":"
             << f.second << "." << f.millisecond << " (weekday " << f.dayOfWeek << ")";
}

// The local time of a stamp, converted at once and through kept offsets,
// which must agree. Made anew for each zone, as the listing makes its own for
// each pattern.
struct LocalTimes {
  LocalOffsets offsets;
  Fields operator()(const FILETIME& time) {
    const Fields direct = fieldsOf(localCalendarTime(time));
    const Fields kept = fieldsOf(localCalendarTime(offsets, time));
    EXPECT_EQ(kept, direct) << "through kept offsets";
    return direct;
  }
  Fields operator()(std::uint64_t ticks) { return (*this)(fileTime(ticks)); }
};

}  // namespace

TEST(FileTimeToSystemTime, IsExactCalendarArithmetic) {
  struct Case {
    std::uint64_t ticks;
    Fields expected;
  } const cases[] = {
      {0, {1601, 1, 1, 0, 0, 0, 0, 1}},
      {k2024_03_07_090503_250 + 9999, {2024, 3, 7, 9, 5, 3, 250, 4}},  // rounds down
      {133485407999990000, {2023, 12, 31, 23, 59, 59, 999, 0}},
      {125962560000000000, {2000, 2, 29, 0, 0, 0, 0, 2}},
      {0x7FFFFFFFFFFFFFFF, {30828, 9, 14, 2, 48, 5, 477, 4}},
  };
  for (const Case& c : cases) {
    const FILETIME time = fileTime(c.ticks);
    SYSTEMTIME calendar{};
    EXPECT_NE(FileTimeToSystemTime(&time, &calendar), 0);
    EXPECT_EQ(fieldsOf(calendar), c.expected) << c.ticks;
  }
}

TEST(FileTimeToSystemTime, FailsBeyondTheSignedRangeAndLeavesTheRecord) {
  const FILETIME time = fileTime(0x8000000000000000);
  SYSTEMTIME calendar{7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(FileTimeToSystemTime(&time, &calendar), 0);
  EXPECT_EQ(fieldsOf(calendar), (Fields{7, 7, 7, 7, 7, 7, 7, 7}));
}

TEST(LocalCalendarTime, AppliesTheOffsetOfEachStampsOwnDate) {
  struct Case {
    const char* zone;
    std::uint64_t ticks;
    Fields expected;
  } const cases[] = {
      {"UTC", k2024_03_07_090503_250, {2024, 3, 7, 9, 5, 3, 250, 4}},
      {"Europe/Berlin", k2024_01_01_1200, {2024, 1, 1, 13, 0, 0, 0, 1}},
      {"Europe/Berlin", k2024_07_01_1200, {2024, 7, 1, 14, 0, 0, 0, 1}},
      {"Asia/Kolkata", k2024_01_01_1200 - 12 * kHour, {2024, 1, 1, 5, 30, 0, 0, 1}},
      {"America/St_Johns", k2024_01_01_1200, {2024, 1, 1, 8, 30, 0, 0, 1}},
      {"America/New_York", k2024_01_01_1200 - 12 * kHour, {2023, 12, 31, 19, 0, 0, 0, 0}},
      // Summer time from 01:00 to 23:00 of one day, 2024-04-10: the day's
      // first and last instants have the same offset, its noon another.
      {"AAA0BBB,J100/1,J100/23",
       k2024_01_01_1200 + 100 * 24 * kHour,
       {2024, 4, 10, 13, 0, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    useZone(c.zone);
    LocalTimes local;
    EXPECT_EQ(local(c.ticks), c.expected) << c.zone;
  }
  useZone("UTC");
}

// At and around transitions: the second before, the instant of, and the
// second after, each asked for twice and in an order that goes back and
// forth across the transition, so that no offset kept for one second is
// taken for another.
TEST(LocalCalendarTime, IsExactAtEveryTransition) {
  struct Case {
    const char* zone;
    std::int64_t second;  // Unix time of the transition
    Fields before, at, after;
  } const cases[] = {
      // Summer time begins, and ends.
      {"Europe/Berlin",
       1711846800,
       {2024, 3, 31, 1, 59, 59, 999, 0},
       {2024, 3, 31, 3, 0, 0, 0, 0},
       {2024, 3, 31, 3, 0, 1, 0, 0}},
      {"Europe/Berlin",
       1729990800,
       {2024, 10, 27, 2, 59, 59, 999, 0},
       {2024, 10, 27, 2, 0, 0, 0, 0},
       {2024, 10, 27, 2, 0, 1, 0, 0}},
      // A zone half an hour off the hour.
      {"America/St_Johns",
       1710048600,
       {2024, 3, 10, 1, 59, 59, 999, 0},
       {2024, 3, 10, 3, 0, 0, 0, 0},
       {2024, 3, 10, 3, 0, 1, 0, 0}},
      // Lord Howe Island shifts by 30 minutes, both ways.
      {"Australia/Lord_Howe",
       1712415600,
       {2024, 4, 7, 1, 59, 59, 999, 0},
       {2024, 4, 7, 1, 30, 0, 0, 0},
       {2024, 4, 7, 1, 30, 1, 0, 0}},
      {"Australia/Lord_Howe",
       1728142200,
       {2024, 10, 6, 1, 59, 59, 999, 0},
       {2024, 10, 6, 2, 30, 0, 0, 0},
       {2024, 10, 6, 2, 30, 1, 0, 0}},
      // Local mean time (-4:56:02) gives way to standard time.
      {"America/New_York",
       -2717650800,
       {1883, 11, 18, 12, 3, 57, 999, 0},
       {1883, 11, 18, 12, 0, 0, 0, 0},
       {1883, 11, 18, 12, 0, 1, 0, 0}},
      // Amsterdam's +1:19:32 became +1:20 at 22:40:28 UTC, off any whole minute.
      {"Europe/Amsterdam",
       -1025745572,
       {1937, 6, 30, 23, 59, 59, 999, 0},
       {1937, 7, 1, 0, 0, 28, 0, 0},
       {1937, 7, 1, 0, 0, 29, 0, 0}},
  };
  constexpr std::int64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kUnixEpoch = 116444736000000000;
  for (const Case& c : cases) {
    useZone(c.zone);
    LocalTimes local;
    const std::int64_t at = kUnixEpoch + c.second * kTicksPerSecond;
    const struct {
      std::int64_t ticks;
      Fields expected;
    } stamps[] = {{at - 10000, c.before},          {at, c.at}, {at - 10000, c.before},
                  {at + kTicksPerSecond, c.after}, {at, c.at}, {at + kTicksPerSecond, c.after}};
    for (const auto& stamp : stamps) {
      Fields fields = local(static_cast<std::uint64_t>(stamp.ticks));
      fields.dayOfWeek = 0;  // not under test here
      EXPECT_EQ(fields, stamp.expected) << c.zone << " at " << stamp.ticks;
    }
  }
  useZone("UTC");
}

TEST(LocalCalendarTime, GivesTheDefaultsWhenTheLocalTimeIsOutOfRange) {
  const Fields defaults{0, 1, 1, 0, 0, 0, 0, 0};
  useZone("America/New_York");
  EXPECT_EQ(LocalTimes{}(0), defaults) << "before 1601 once shifted";
  useZone("Asia/Kolkata");
  LocalTimes local;
  EXPECT_EQ(local(0x7FFFFFFFFFFFFFFF), defaults) << "past the signed range once shifted";
  EXPECT_EQ(local(0x8000000000000000), defaults);
  EXPECT_EQ(local(0xFFFFFFFFFFFFFFFF), defaults);
  useZone("UTC");
}

// A file's stamp as the port's find-file layer reads it, far off included: a
// stamp that no FILETIME holds gets the defaults, never a wrapped date.
TEST(LocalCalendarTime, OfFarOffStampsIsTheirOwnOrTheDefaults) {
  useZone("UTC");
  LocalTimes local;
  const Fields defaults{0, 1, 1, 0, 0, 0, 0, 0};
  const struct {
    std::int64_t seconds;
    long nanoseconds;
    Fields expected;
  } cases[] = {
      {253402300799, 999000000, {9999, 12, 31, 23, 59, 59, 999, 5}},
      {910692730085, 0, {30828, 9, 14, 2, 48, 5, 0, 4}},
      {910692730085, 477580799, {30828, 9, 14, 2, 48, 5, 477, 4}},  // the last tick
      {910692730085, 477580800, defaults},
      {910692730086, 0, defaults},
      {922337203685, 0, defaults},
      {10000000000000, 0, defaults},
      {100000000000000, 0, defaults},
      {INT64_MAX, 999999999, defaults},
      {-11644473600, 0, {1601, 1, 1, 0, 0, 0, 0, 1}},  // the first
      {-11644473601, 999999999, defaults},
      {-100000000000, 0, defaults},
      {INT64_MIN, 0, defaults},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local(toFileTime(c.seconds, c.nanoseconds)), c.expected)
        << "@" << c.seconds << "." << c.nanoseconds;
  }
}

// Threads that convert at once through the same offsets agree with one that
// converts each stamp on its own: stamps of many hours, in a zone with summer
// time, so that hours are kept, replaced in their slots and passed over.
TEST(LocalCalendarTime, ThroughKeptOffsetsIsTheSameOnManyThreads) {
  useZone("Europe/Berlin");
  std::vector<std::uint64_t> stamps;
  for (std::uint64_t i = 0; i < 6000; ++i) {
    stamps.push_back(k2024_01_01_1200 + (i * 7919 % 6000) * 7 * kHour + i * 10000019);
  }
  std::vector<Fields> expected;
  for (const std::uint64_t ticks : stamps) {
    expected.push_back(fieldsOf(localCalendarTime(fileTime(ticks))));
  }
  LocalOffsets offsets;
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < stamps.size(); ++i) {
        const std::size_t at = (i + static_cast<std::size_t>(t) * 1500) % stamps.size();
        if (!(fieldsOf(localCalendarTime(offsets, fileTime(stamps[at]))) == expected[at])) {
          ++wrong[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  useZone("UTC");
}
