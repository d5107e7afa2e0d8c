#include <gtest/gtest.h>

#include <cstdint>

#include "listing/report.h"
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
  };
  for (const Case& c : cases) {
    useZone(c.zone);
    EXPECT_EQ(fieldsOf(localCalendarTime(fileTime(c.ticks))), c.expected) << c.zone;
  }
  useZone("UTC");
}

TEST(LocalCalendarTime, GivesTheDefaultsWhenTheLocalTimeIsOutOfRange) {
  const Fields defaults{0, 1, 1, 0, 0, 0, 0, 0};
  useZone("America/New_York");
  EXPECT_EQ(fieldsOf(localCalendarTime(fileTime(0))), defaults) << "before 1601 once shifted";
  useZone("Asia/Kolkata");
  EXPECT_EQ(fieldsOf(localCalendarTime(fileTime(0x7FFFFFFFFFFFFFFF))), defaults)
      << "past the signed range once shifted";
  EXPECT_EQ(fieldsOf(localCalendarTime(fileTime(0x8000000000000000))), defaults);
  useZone("UTC");
}
