#include "search/path_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support/locale.h"

TEST(FileNamePart, SplitsAfterTheLastSeparator) {
  struct Case {
    const char* text;
    std::size_t offset;
  } const cases[] = {
      {"", 0},           {"a.txt", 0},       {"dir/a.txt", 4},      {"dir\\a.txt", 4},
      {"C:*.txt", 2},    {"C:\\logs\\*", 8}, {"sub/dir\\*.log", 8}, {"dir/", 4},
      {"a/**/b.txt", 5}, {"::", 2},          {"a:b/c\\d", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileNamePart(c.text) - c.text, static_cast<std::ptrdiff_t>(c.offset)) << c.text;
  }
}

TEST(FileNamePart, StepsOverDoubleByteCharactersWhole) {
  if (!useBig5()) {
    GTEST_SKIP() << "no Big5 code page here";
  }
  // 0xB3 0x5C is one Big5 character whose trail byte is '\'.
  const char* noSeparator = "\xB3\x5C*.txt";
  EXPECT_EQ(fileNamePart(noSeparator), noSeparator);
  const char* inDirectory = "d\\\xB3\x5C\\\xB3\x5C.txt";
  EXPECT_EQ(fileNamePart(inDirectory) - inDirectory, 5);
  useDefaultLocale();
}

TEST(CopyBounded, CopiesAtMostSizeLessOneBytesAndTerminates) {
  struct Case {
    std::size_t size;
    const char* source;
    const char* expected;
  } const cases[] = {
      {1, "abc", ""}, {2, "abc", "a"}, {4, "abc", "abc"}, {3, "abc", "ab"}, {8, "", ""},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(copyBounded(buffer, c.size, c.source), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.size << " " << c.source;
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past " << c.size << " bytes";
  }
}

TEST(CollapseDoubleStars, WritesEachPairOnceLeftToRight) {
  struct Case {
    const char* pattern;
    const char* rewritten;
    bool found;
  } const cases[] = {
      {"**", "*", true},     {"***", "**", true},       {"****", "**", true},
      {"a**b", "a*b", true}, {"**.txt", "*.txt", true}, {"*.txt", "*.txt", false},
      {"*a*", "*a*", false}, {"", "", false},
  };
  for (const Case& c : cases) {
    char buffer[16];
    copyBounded(buffer, sizeof buffer, c.pattern);
    EXPECT_EQ(collapseDoubleStars(buffer), c.found) << c.pattern;
    EXPECT_STREQ(buffer, c.rewritten) << c.pattern;
  }
}
