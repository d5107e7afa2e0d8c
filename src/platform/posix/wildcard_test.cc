#include "platform/posix/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_support/locale.h"
#include "test_support/windows_wildcards.h"

namespace {

struct MatchCase {
  const char* component;
  const char* name;
  bool matches;
};

// Both entry points, the shortcuts and the full match, give the same answer.
void expectMatch(const char* component, const char* name, bool matches) {
  EXPECT_EQ(matchesComponent(component, name), matches)
      << "'" << component << "' against '" << name << "'";
  EXPECT_EQ(matchesComponentInFull(component, name), matches)
      << "'" << component << "' against '" << name << "', in full";
}

}  // namespace

TEST(MatchesComponent, ListsWhatWindowsIsDocumentedToList) {
  for (const WindowsWildcardCase& c : kWindowsWildcardCases) {
    for (const std::string& name : kWildcardNames) {
      const bool listed = std::find(c.lists.begin(), c.lists.end(), name) != c.lists.end();
      expectMatch(c.component.c_str(), name.c_str(), listed);
    }
  }
}

TEST(MatchesComponent, FollowsTheRulesBeyondThoseNames) {
  // One case a line.
  // clang-format off
  const MatchCase cases[] = {
      {"*", "abc", true},
      {"*", ".", true},
      {"*", "", false},  // no entry has an empty name
      {"", "a", false},
      {"*.txt", "a.txt", true},
      {"*.txt", "A.TXT", true},
      {"*.TXT", "a.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", ".txt", true},
      {"*.txt", "a.txt.txt", true},
      {"**.txt", "b.txt", true},
      {"*.tar.gz", "x.TAR.GZ", true},
      {"*..txt", "a..txt", true},
      {"*.c", "c", false},
      {"*.c", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},   // a '?' before anything but a dot takes a character
      {"a?c", "abbc", false},
      {"?a", "a", false},
      {"?.txt", ".txt", true},  // and before a dot it takes none
      {"a?b?", "axb", true},
      {"??.??", "a.b", true},
      {"??.??", "abc.d", false},
      {"**", "x", true},
      {"***", "x.y", true},
      {"a**b", "aXYb", true},
      {"*ab", "aab", true},
      {"*a*b*c", "xaybzc", true},
      {"*a*b*c", "xaybz", false},
      {"*a*b*c*d.*", "aaaaaaaaaabbbbbbbbbbccccccccccdddd", true},
      {"abc", "abcd", false},
      {"abc", "ab", false},
      {"?", "", false},
      {"*.*", "noext", true},
      {"*.*", "a.b", true},
      {"*.*", ".", true},
      {"a.*", "a", true},
      {"a.*", "a.b", true},
      {"a.*", "ab", false},
      {"a.**", "a", true},
      {"?.*", "x", true},
      {"a.", "a", true},
      {"a. b", "a. b", true},  // only the end is dropped
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      {"\xC3\xA9", "\xC3\x89", false},  // only ASCII letters are folded
      // "." and ".." name only themselves; longer runs of dots are dropped.
      {".", ".", true},
      {"..", "..", true},
      {"..", ".", false},
      {".", "..", false},
      {"...", "...", false},
      // The documentation leaves open whether DOS_STAR may stop before a dot
      // that is not the name's last: it says "zero or more characters", so
      // it may.
      {"*.b*", "a.b.c", true},
      {"*.b", "a.b.c", false},
      // A DOS_STAR that cannot take the last dot may still take what follows it.
      {"*a*.", "a.a", true},
      {"*a*.", "a.ab.", true},
      {"*a*.", "a.b", false},
      // The dot after a '*' stays, what follows it is dropped; one after a
      // blank does not.
      {"*. .", "abc", true},
      {"*. .", "a.b", false},
      {"*..", "ab", true},
      {"a*.", "abc", true},
      {"a*.", "a.b", false},
      {"* .", "a.b", true},
      // Names that end in a dot or a blank, which only POSIX holds, are no
      // pattern's whole text, but wildcards take them.
      {"abc.", "abc.", false},
      {"abc ", "abc ", false},
      {"abc*", "abc.", true},
      {"abc?", "abc ", true},
      {"*.", "abc.", true},  // DOS_DOT takes the last dot
      // Windows' own wildcards, typed.
      {"<.txt", "a.b.txt", true},
      {"*<b", "a.ab", true},
      {"<b", "a.b", false},
      {"a>", "a", true},
      {"a>", "a.b", false},
      {"a\"*", "a", true},
      {"a\"b", "a.b", true},
      {"a\"b", "a\"b", false},
  };
  // clang-format on
  for (const MatchCase& c : cases) {
    expectMatch(c.component, c.name, c.matches);
  }
}

TEST(MatchesComponent, StepsWholeCharactersInADoubleByteCodePage) {
  if (!useBig5()) {
    GTEST_SKIP() << "no Big5 locale here (localedef -i zh_TW -f BIG5 zh_TW.BIG5)";
  }
  const MatchCase cases[] = {
      {"?", "\xB3\x5C", true},                  // one character of two bytes
      {"??", "\xB3\x5C", true},                 // and the second '?' at the end takes none
      {"?\x5C", "\xB3\x5C", false},             // a trail byte is not a character of its own
      {"*\x5C", "\xB3\x5C", false},             //
      {"\xA4\x61", "\xA4\x41", false},          // trail bytes that look like letters are not folded
      {"*.TXT", "\xB3\x5C.txt", true},          //
      {"\xB3\x5C?.t?t", "\xB3\x5C.txt", true},  //
      {"\xB3\x5C.", "\xB3\x5C", true},          // the dot after a double-byte character is dropped
  };
  for (const MatchCase& c : cases) {
    expectMatch(c.component, c.name, c.matches);
  }
  useDefaultLocale();
}
