#include "search/path_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/win32.h"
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

// No byte of a multibyte UTF-8 character is below 0x80, so none is taken
// for a separator, whole characters or not (Windows steps UTF-8 a byte at a
// time). The Windows build's unit tests keep the system's code page; the
// end-to-end tests list such names with dirpeek.exe, whose code page is UTF-8.
TEST(FileNamePart, FindsTheSeparatorsAmongUtf8Characters) {
  if (!useUtf8()) {
    GTEST_SKIP() << "no UTF-8 code page here";
  }
  const std::string text = "\u65e5\u672c\\\u0444\u0430\u0439\u043b/\U0001F600\U00020000.txt";
  EXPECT_EQ(fileNamePart(text.c_str()) - text.c_str(),
            static_cast<std::ptrdiff_t>(text.find('/') + 1));
  const std::string noSeparator = "\u4e2d\u6587\U0001F600*.txt";
  EXPECT_EQ(fileNamePart(noSeparator.c_str()), noSeparator.c_str());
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

// Windows reads a segment that ends in a period without it, and the last
// segment without its trailing periods and blanks, or as a DOS device.
TEST(WindowsChangesName, WhereItEndsInAPeriodOrABlankOrNamesADevice) {
  for (const char* name : {"foo.", "two..", "...", "blank ", "a. "}) {
    EXPECT_TRUE(windowsChangesName(name)) << "'" << name << "'";
  }
  for (const char* name : {"con", "NUL", "Aux", "prn", "nul.txt", "nul.tar.gz", "com1", "LPT9",
                           "com0", "Com1 .log", "conin$", "CONOUT$", "lpt\xB9", "com\xC2\xB2"}) {
    EXPECT_TRUE(windowsChangesName(name)) << "'" << name << "'";
  }
  for (const char* name : {"foo", ".hidden", "a.b", " lead", "", "x.y.z", "console", "con1",
                           "xnul", "com", "com10", "lpt", "com1x", ".con", "lpt\xB4", "conin"}) {
    EXPECT_FALSE(windowsChangesName(name)) << "'" << name << "'";
  }
}

// The final component as the README's Patterns read it: trailing dots and
// blanks dropped, and one dot kept where it ended in one and still holds a
// wildcard.
TEST(PlainComponent, DropsTrailingDotsAndBlanksAndKeepsADotAfterAWildcard) {
  const std::pair<const char*, const char*> cases[] = {
      {"*.txt", "*.txt"}, {"x.txt.", "x.txt"}, {"* .", "*."},     {"*..", "*."},
      {"*. ", "*"},       {"*.txt ", "*.txt"}, {"*.txt. .", "*.txt."}, {"a?.", "a?."},
      {"a<.", "a<."},     {"a>.", "a>."},      {"a\".", "a\"."},  {"...", ""},
      {"*.*", "*.*"},     {"", ""},            {"name. ", "name"},
  };
  for (const auto& [component, plain] : cases) {
    char out[MAX_PATH];
    plainComponent(component, out);
    EXPECT_STREQ(out, plain) << "'" << component << "'";
  }
}
