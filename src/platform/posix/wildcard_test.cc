#include "platform/posix/wildcard.h"

#include <gtest/gtest.h>

#include "test_support/locale.h"

struct MatchCase {
  const char* component;
  const char* name;
  bool matches;
};

TEST(MatchesComponent, FollowsTheFindFileRules) {
  // One case a line.
  // clang-format off
  const MatchCase cases[] = {
      {"*", "abc", true},
      {"*", ".", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "A.TXT", true},
      {"*.TXT", "a.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", ".txt", true},
      {"**.txt", "b.txt", true},
      {"*.tar.gz", "x.TAR.GZ", true},
      {"*.c", "c", false},
      {"*.c", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"**", "x", true},
      {"a**b", "aXYb", true},
      {"*ab", "aab", true},
      {"*a*b*c", "xaybzc", true},
      {"*a*b*c", "xaybz", false},
      {"abc", "abcd", false},
      {"abc", "ab", false},
      {"?", "", false},
      {"*.*", "noext", true},
      {"*.*", "a.b", true},
      {"a.*", "a", true},
      {"a.*", "a.b", true},
      {"a.*", "ab", false},
      {"a.**", "a", true},
      {"?.*", "x", true},
      {"a.", "a", false},
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      {"\xC3\xA9", "\xC3\x89", false},
  };
  // clang-format on
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matchesComponent(c.component, c.name), c.matches)
        << "'" << c.component << "' against '" << c.name << "'";
  }
}

TEST(MatchesComponent, StepsWholeCharactersInADoubleByteCodePage) {
  if (!useBig5()) {
    GTEST_SKIP() << "no Big5 locale here (localedef -i zh_TW -f BIG5 zh_TW.BIG5)";
  }
  const MatchCase cases[] = {
      {"?", "\xB3\x5C", true},          // one character of two bytes
      {"??", "\xB3\x5C", false},        //
      {"*\x5C", "\xB3\x5C", false},     // a trail byte is not a character of its own
      {"\xA4\x61", "\xA4\x41", false},  // trail bytes that look like letters are not folded
      {"*.TXT", "\xB3\x5C.txt", true},  //
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matchesComponent(c.component, c.name), c.matches)
        << "'" << c.component << "' against '" << c.name << "'";
  }
  useDefaultLocale();
}
