#include "listing/row_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr SYSTEMTIME kTime{2024, 3, 4, 7, 9, 5, 3, 250};

// The row as the formats print it.
std::string printed(const std::string& path, long long size, const SYSTEMTIME& t) {
  std::vector<char> text(path.size() + 200);
  int length = std::snprintf(text.data(), text.size(), kPathAndSizeFormat, path.c_str(), size);
  length += std::snprintf(text.data() + length, text.size() - static_cast<std::size_t>(length),
                          kTimeFormat, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                          t.wMilliseconds);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

// The row as writeRow writes it, into exactly the room it asks for, so that
// the sanitizers see a byte more.
std::string written(const std::string& path, long long size, const SYSTEMTIME& t) {
  std::vector<char> room(rowBytesAtMost(path.size()));
  char* const end = writeRow(room.data(), path.data(), path.size(), size, t);
  return std::string(room.data(), static_cast<std::size_t>(end - room.data()));
}

SYSTEMTIME withField(int field, WORD value) {
  SYSTEMTIME t = kTime;
  WORD* const fields[] = {&t.wYear,   &t.wMonth,  &t.wDay,         &t.wHour,
                          &t.wMinute, &t.wSecond, &t.wMilliseconds};
  *fields[field] = value;
  return t;
}

}  // namespace

TEST(WriteRow, PathsAndSizesAtTheirBoundaries) {
  const std::string paths[] = {
      "",
      "a.txt",
      std::string(31, 'p'),
      std::string(32, 'p'),
      std::string(33, 'p'),
      std::string(259, 'q'),
      "100% *and* %s \\ \t\x01\xff\xb3\x5c",
  };
  const long long sizes[] = {
      0,          1,           9,          10,          999999999,     1000000000,
      9999999999, 10000000000, 2147483647, 2147483648,  4294967295,    4294967296,
      LLONG_MAX,  -1,          -999999999, -1000000000, -9999999999LL, LLONG_MIN,
  };
  for (const std::string& path : paths) {
    for (const long long size : sizes) {
      EXPECT_EQ(written(path, size, kTime), printed(path, size, kTime))
          << path.size() << " bytes, " << size;
    }
  }
}

TEST(WriteRow, EveryValueOfEachTimeField) {
  const SYSTEMTIME placeholder{0, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(written("a", 1, placeholder),
            "a                                         1 \t"
            "   0-01-01  0:00:00.000\n");
  for (int field = 0; field < 7; ++field) {
    for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
      const SYSTEMTIME t = withField(field, static_cast<WORD>(value));
      const std::string expected = printed("a", 1, t);
      const std::string actual = written("a", 1, t);
      if (actual != expected) {
        ADD_FAILURE() << "field " << field << " = " << value << ":\n"
                      << actual << "instead of\n"
                      << expected;
        break;
      }
    }
  }
  const SYSTEMTIME widest{0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(written(std::string(40, 'w'), LLONG_MIN, widest),
            printed(std::string(40, 'w'), LLONG_MIN, widest));
}

TEST(WriteRow, RandomRows) {
  std::mt19937_64 random(20250117);
  const auto below = [&random](std::uint64_t bound) { return random() % bound; };
  const auto word = [&]() {
    // Mostly the values of real dates, now and then any WORD.
    return static_cast<WORD>(below(4) == 0 ? below(0x10000) : below(below(2) == 0 ? 100 : 3000));
  };
  for (int i = 0; i < 100000; ++i) {
    std::string path(below(300), '\0');
    for (char& c : path) {
      c = static_cast<char>(1 + below(255));
    }
    // Every number of digits alike, and both signs.
    std::uint64_t bits = random() >> below(64);
    if (below(2) == 0) {
      bits = 0 - bits;
    }
    const auto size = static_cast<long long>(bits);
    const SYSTEMTIME t{word(), word(), 0, word(), word(), word(), word(), word()};
    const std::string expected = printed(path, size, t);
    const std::string actual = written(path, size, t);
    if (actual != expected) {
      ADD_FAILURE() << "row " << i << ":\n" << actual << "instead of\n" << expected;
      break;
    }
  }
}
