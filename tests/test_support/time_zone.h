// Test helpers for stamps and the local zone.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_TIME_ZONE_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_TIME_ZONE_H_

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/win32.h"

// 2024-03-07 09:05:03.250 UTC in FILETIME ticks.
constexpr std::uint64_t k2024_03_07_090503_250 = 133542759032500000;

inline FILETIME fileTime(std::uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

#ifndef _WIN32
// Selects the local zone for the rest of the test, as TZ does for the program.
inline void useZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}
#endif

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_TIME_ZONE_H_
