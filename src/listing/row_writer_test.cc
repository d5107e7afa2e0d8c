#include "listing/row_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "listing/terminal_text.h"
#include "test_support/locale.h"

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
  std::vector<char> room(rowBytesAtMost(path.size(), PathText::kBytes));
  char* const end = writeRow(room.data(), path.data(), path.size(), size, t, PathText::kBytes);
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

namespace {

// The locales (POSIX) or ANSI code pages (Windows) a case of shown text holds
// in; kAny for text of ASCII alone, which reads the same in each.
enum class Locale { kAny, kC, kUtf8, kBig5, kWindows1252 };

bool use(Locale locale) {
  switch (locale) {
    case Locale::kAny:
      return true;
    case Locale::kC:
#ifdef _WIN32
      return false;
#else
      useDefaultLocale();
      return true;
#endif
    case Locale::kUtf8:
      return useUtf8();
    case Locale::kBig5:
      return useBig5();
    case Locale::kWindows1252:
#ifdef _WIN32
      return GetACP() == 1252;
#else
      return false;
#endif
  }
  return false;
}

struct ShownCase {
  Locale locale;
  std::string path;
  std::string shown;
  std::size_t columns;
};

const ShownCase kShownCases[] = {
    {Locale::kAny, "plain.txt", "plain.txt", 9},
    {Locale::kAny, "red\x1b[31m.txt", "red?[31m.txt", 12},
    {Locale::kAny, "cr\rlf\nbel\a.txt", "cr?lf?bel?.txt", 14},
    {Locale::kAny, "\x01\x1f\x7f ~", "??? ~", 5},
    {Locale::kC, "caf\xc3\xa9", "caf??", 5},
    {Locale::kUtf8,
     "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1"
     "\xe3\x82\xa4\xe3\x83\xab.txt",  // 日本語のファイル.txt
     "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1"
     "\xe3\x82\xa4\xe3\x83\xab.txt",
     20},
    {Locale::kUtf8, "cafe\xcc\x81.txt", "cafe\xcc\x81.txt", 8},    // a combining acute
    {Locale::kUtf8, "\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!", 3},  // an emoji
    {Locale::kUtf8, "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9", 2},    // NBSP, é
    {Locale::kUtf8, "\xc2\x85|\xc2\x9b[31m", "?|?[31m", 7},        // C1 controls
    {Locale::kUtf8, "bad\xff.txt", "bad?.txt", 8},
    {Locale::kUtf8, "\xe6\x97", "??", 2},                        // cut short at the end
    {Locale::kUtf8, "\xe6\x97x", "??x", 3},                      // cut short by another
    {Locale::kUtf8, "\xc0\xaf", "??", 2},                        // overlong
    {Locale::kUtf8, "\xed\xa0\x80", "???", 3},                   // a surrogate
    {Locale::kBig5, "\xa4\xa4\xa4\xe5", "\xa4\xa4\xa4\xe5", 4},  // 中文
    {Locale::kBig5, "\xa5\x5c!", "\xa5\x5c!", 3},                // a trail byte 0x5C
    {Locale::kBig5, "x\xa4", "x?", 2},
    {Locale::kBig5, "\xa4\n", "??", 2},
    {Locale::kWindows1252, "caf\xe9\x81", "caf\xe9?", 5},  // 0x81 is no character
};

std::string shownRow(const std::string& path, long long size, const SYSTEMTIME& t) {
  std::vector<char> room(rowBytesAtMost(path.size(), PathText::kShown));
  char* const end = writeRow(room.data(), path.data(), path.size(), size, t, PathText::kShown);
  EXPECT_LE(static_cast<std::size_t>(end - room.data()), room.size());
  return std::string(room.data(), static_cast<std::size_t>(end - room.data()));
}

}  // namespace

// On a terminal each character that the locale cannot print is one '?', and
// the rest keep their bytes; the row pads the path to 32 of the terminal's
// columns, and the size and time follow as printf writes them.
TEST(WriteRow, PathsAsATerminalShowsThem) {
  int ran = 0;
  for (const ShownCase& c : kShownCases) {
    if (!use(c.locale)) {
      continue;
    }
    ++ran;
    std::vector<char> out(c.path.size());
    const ShownText shown = writeShown(out.data(), c.path.data(), c.path.size());
    EXPECT_EQ(std::string(out.data(), shown.end), c.shown) << c.path;
    EXPECT_EQ(shown.columns, c.columns) << c.path;
    for (const long long size : {0LL, 49919LL, 12345678901LL}) {
      const std::string fill(c.columns < 32 ? 32 - c.columns : 0, ' ');
      EXPECT_EQ(shownRow(c.path, size, kTime), c.shown + fill + printed("", size, kTime).substr(32))
          << c.path;
    }
    useDefaultLocale();
  }
  EXPECT_GE(ran, 5);
}

// Paths as wide as 31, 32 and 33 columns, and paths of the most bytes that
// take one column or none apart from their '?'s, in exactly the room the row
// asks for.
TEST(WriteRow, ShownPathsAtTheirBoundaries) {
  const struct {
    std::string path;
    std::size_t columns;
  } cases[] = {
      {std::string(31, 'p'), 31},
      {std::string(32, 'p'), 32},
      {std::string(33, 'p'), 33},
      {std::string(259, '\x01'), 259},
      {"", 0},
  };
  for (const auto& c : cases) {
    const std::string fill(c.columns < 32 ? 32 - c.columns : 0, ' ');
    std::string shown = c.path;
    std::replace(shown.begin(), shown.end(), '\x01', '?');
    EXPECT_EQ(shownRow(c.path, 7, kTime), shown + fill + printed("", 7, kTime).substr(32))
        << c.path.size() << " bytes";
  }
  if (useUtf8()) {
    // 29 columns and a wide character; a letter and 129 combining acutes.
    const std::string wide = std::string(29, 'w') + "\xe6\x97\xa5";
    EXPECT_EQ(shownRow(wide, 7, kTime), wide + " " + printed("", 7, kTime).substr(32));
    const std::string wider = std::string(31, 'w') + "\xe6\x97\xa5";
    EXPECT_EQ(shownRow(wider, 7, kTime), wider + printed("", 7, kTime).substr(32));
    std::string marks = "e";
    for (int i = 0; i < 129; ++i) {
      marks += "\xcc\x81";
    }
    EXPECT_EQ(shownRow(marks, 7, kTime),
              marks + std::string(31, ' ') + printed("", 7, kTime).substr(32));
    useDefaultLocale();
  }
}
