#include "platform/posix/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_support/locale.h"
#include "test_support/windows_wildcards.h"

namespace {

// Whether `name` matches the final component `component`, compiled for it
// alone.
bool matchesComponent(const char* component, const char* name) {
  return matchesName(compileComponent(component), name);
}

struct MatchCase {
  const char* component;
  const char* name;
  bool matches;
};

void expectMatch(const char* component, const char* name, bool matches) {
  EXPECT_EQ(matchesComponent(component, name), matches)
      << "'" << component << "' against '" << name << "'";
}

// A run of plain characters before the component and before each name
// changes no answer (but that of a component that is "." or ".." or empty,
// or of an empty name), and gives the component more places than one word
// holds.
const std::string kPastOneWord(70, 'x');

}  // namespace

// Each component compiled once, and matched against every name in turn, as a
// search matches the names of its directory.
TEST(MatchesComponent, ListsWhatWindowsIsDocumentedToList) {
  for (const std::string& padding : {std::string(), kPastOneWord}) {
    for (const WindowsWildcardCase& c : kWindowsWildcardCases) {
      if (c.component == "." && !padding.empty()) {
        continue;
      }
      const CompiledComponent compiled = compileComponent((padding + c.component).c_str());
      for (const std::string& name : kWildcardNames) {
        const bool listed = std::find(c.lists.begin(), c.lists.end(), name) != c.lists.end();
        EXPECT_EQ(matchesName(compiled, (padding + name).c_str()), listed)
            << "'" << padding << c.component << "' against '" << padding << name << "'";
      }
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
      // A DOS_STAR whose run begins after the last dot may take what follows it.
      {"*a*.", "a.a", true},
      {"*a*.", "a.ab.", true},
      {"*a*.", "a.b", false},
      // Trailing dots and blanks are all dropped; where the component ended
      // in a dot and still holds a wildcard, one dot is put back.
      {"*. .", "abc", true},
      {"*. .", "a.b", false},
      {"*..", "ab", true},
      {"*..", "a.b", false},
      {"a*.", "abc", true},
      {"a*.", "a.b", false},
      {"* .", "a", true},  // "*."
      {"* .", "aa", true},
      {"* .", "a.b", false},  // it matched before, when "* ." was "*"
      {"* .", "a.a", false},
      {"*. ", "a.a", true},  // "*"
      {"*.. ", "a.a", true},
      {"* . ", "a.a", true},
      {"?.", "a.b", false},  // "?." (DOS_QM, DOS_DOT)
      {"x.txt..", "x.txt", true},  // no wildcard: "x.txt"
      // Only a '*' directly before a dot is a DOS_STAR: the '*' before it may
      // take the name's last dot, and the DOS_STAR what follows that.
      {"**.", "a.a", true},
      {"**.", "a", true},
      {"***.", "a.b.c", true},
      {"a**.", "ab.c", true},
      {"a*.", "ab.c", false},
      {"**.?", "ab.cd", true},
      {"*.?", "ab.cd", false},
      {"**.b", "a.b.c", false},
      // Names that end in a dot or a blank, which only POSIX holds, are no
      // pattern's whole text, but wildcards take them.
      {"abc.", "abc.", false},
      {"abc ", "abc ", false},
      {"abc*", "abc.", true},
      {"abc?", "abc ", true},
      {"*.", "abc.", true},  // DOS_DOT takes the last dot
      {"abc?.", "abc.", true},
      {"abc?", "abc.", false},
      // Windows' own wildcards, typed. A DOS_STAR may take the name's last
      // dot as the last character of its run, but nothing after it.
      {"<.txt", "a.b.txt", true},
      {"*<b", "a.ab", true},
      {"<b", "a.b", true},  // its run "a.": this case did not match before
      {"ab<exe", "abcd.exe", true},
      {"ab<exe", "ab.exe", true},
      {"ab<exe", "abcdexe", true},
      {"ab<exe", "ab.x.exe", true},
      {"ab<exe", "ab.exe.x", false},
      {"F<", "FILE.TXT", false},
      {"<", "a.a", false},
      {"<", "a.", true},
      {"<<", "a.a", true},
      {"<<", "a.b.c", true},
      {"<a<", "a.a", true},
      {"<.<", "a.b.c", true},
      {"a>", "a", true},
      {"a>", "a.b", false},
      {"a\"*", "a", true},
      {"a\"b", "a.b", true},
      {"a\"b", "a\"b", false},
  };
  // clang-format on
  for (const MatchCase& c : cases) {
    expectMatch(c.component, c.name, c.matches);
    const std::string component = c.component;
    if (!component.empty() && component != "." && component != ".." && *c.name != '\0') {
      expectMatch((kPastOneWord + component).c_str(), (kPastOneWord + c.name).c_str(), c.matches);
    }
  }
}

// A pattern that fails only after every way of splitting the name among its
// stars has been tried: a matcher that tried them one by one would not end.
TEST(MatchesComponent, AnswersLongRunsOfStarsAtOnce) {
  const std::string stars = [] {
    std::string text;
    while (text.size() < 258) {
      text += "*<";
    }
    return text;
  }();
  std::string dotted;
  while (dotted.size() < 255) {
    dotted += dotted.size() % 4 == 3 ? '.' : 'a';
  }
  const std::string plain(255, 'a');
  const std::string twoHundredStarAs = [] {
    std::string text;
    for (int i = 0; i < 200; ++i) {
      text += "*a";
    }
    return text;
  }();
  struct LongCase {
    std::string component;
    const std::string& name;
    bool matches;
  };
  const LongCase cases[] = {
      {stars + "*", plain, true},  // 259 stars
      {stars + "b", plain, false},
      {stars + "b", dotted, false},
      {stars + "a", dotted, true},
      {std::string(259, '<'), dotted, true},
      {std::string(258, '<') + "b", dotted, false},
      {std::string(258, '*') + ".", dotted, true},  // '*'s, a DOS_STAR and a DOS_DOT
      {std::string(258, '?') + "b", plain, false},
      {twoHundredStarAs, plain, true},  // 400 bytes: longer than any Windows path
      {twoHundredStarAs + "b", plain, false},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(matchesComponent(c.component.c_str(), c.name.c_str()), c.matches)
        << c.component.size() << " bytes: '" << c.component << "' against '" << c.name << "'";
  }
}

// Components about as long as one word holds places for (63 tokens and a
// place after the last), matched both ways: those at the edge, whose last
// place is the word's top bit, and those just past it.
TEST(MatchesComponent, MatchesAtTheEdgeOfOneWord) {
  for (std::size_t tokens = 61; tokens <= 66; ++tokens) {
    const std::string run(tokens - 1, 'a');
    const std::string shortRun(tokens - 3, 'a');
    // Appended rather than built with '+', which GCC 12 at -O3 takes for an
    // overlapping copy.
    const std::string starRun = std::string("*").append(tokens - 2, 'a');
    struct EdgeCase {
      std::string component;
      std::string name;
      bool matches;
    };
    const EdgeCase cases[] = {
        {run + "b", run + "b", true},
        {run + "b", run + "c", false},
        {run + "b", run, false},
        {run + "*", run, true},
        {run + "?", run + "b", true},
        {run + "?", run + "bc", false},
        {shortRun + "???", shortRun, true},  // passed over up to the last place
        {shortRun + "???", shortRun + "bcd", true},
        {shortRun + "???", shortRun + "bcde", false},
        {starRun, run, true},
        {starRun, run.substr(2), false},
    };
    for (const EdgeCase& c : cases) {
      EXPECT_EQ(matchesComponent(c.component.c_str(), c.name.c_str()), c.matches)
          << tokens << " tokens: '" << c.component << "' against '" << c.name << "'";
    }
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
