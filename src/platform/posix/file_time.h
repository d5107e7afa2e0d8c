// FILETIME and POSIX time stamps: 100-nanosecond ticks since 1601-01-01
// 00:00 UTC, and seconds since 1970-01-01.
#ifndef DIRPEEK_PLATFORM_POSIX_FILE_TIME_H_
#define DIRPEEK_PLATFORM_POSIX_FILE_TIME_H_

#include <cstdint>

#include "platform/win32.h"

inline constexpr std::int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr std::int64_t kUnixEpochSeconds = 11644473600;

// The FILETIME of a POSIX time stamp; one outside what a FILETIME holds
// (before 1601, or after 30828) is the value no conversion accepts.
FILETIME toFileTime(std::int64_t seconds, long nanoseconds);

#endif  // DIRPEEK_PLATFORM_POSIX_FILE_TIME_H_
