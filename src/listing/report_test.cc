#include "listing/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "test_support/time_zone.h"

namespace {

constexpr std::uint64_t k2024_11_30_235959_001 = 133774847990010000;

// The row printEntry writes, through a file of this process's own: tmpfile()
// names its files in the drive's root on Windows, where two test runs at once
// can pick the same name.
std::string row(const FileEntry& entry) {
  const std::string name = "dirpeek-row-" + std::to_string(getpid()) + ".tmp";
  std::FILE* stream = std::fopen(name.c_str(), "w+b");
  if (stream == nullptr) {
    ADD_FAILURE() << "cannot open " << name;
    return "";
  }
  EXPECT_TRUE(printEntry(stream, entry));
  std::string text(static_cast<std::size_t>(std::ftell(stream)), '\0');
  std::rewind(stream);
  const std::size_t read = std::fread(text.data(), 1, text.size(), stream);
  std::fclose(stream);
  std::remove(name.c_str());
  text.resize(read);
  return text;
}

}  // namespace

// The unit tests run with TZ=UTC.
TEST(PrintEntry, LaysOutPathSizeAndLocalTime) {
#ifndef _WIN32
  useZone("UTC");
#endif
  const std::string path32(32, 'p');
  const std::string path40(40, 'q');
  struct Case {
    FileEntry entry;
    const char* expected;
  } const cases[] = {
      {{"a.txt", 512, fileTime(k2024_03_07_090503_250)},
       "a.txt                                   512 \t2024-03-07  9:05:03.250\n"},
      {{path32.c_str(), 0, fileTime(k2024_11_30_235959_001)},
       "pppppppppppppppppppppppppppppppp          0 \t2024-11-30 23:59:59.001\n"},
      {{path40.c_str(), 7, fileTime(k2024_03_07_090503_250)},
       "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq          7 \t2024-03-07  9:05:03.250\n"},
      {{"big", 4294967296, fileTime(k2024_03_07_090503_250)},
       "big                              4294967296 \t2024-03-07  9:05:03.250\n"},
      {{"huge", 1234567890123456, fileTime(k2024_03_07_090503_250)},
       "huge                             1234567890123456 \t2024-03-07  9:05:03.250\n"},
      {{"bad time", 1, fileTime(0x8000000000000000)},
       "bad time                                  1 \t   0-01-01  0:00:00.000\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row(c.entry), c.expected);
  }
}
