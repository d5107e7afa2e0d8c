// Final components, and the names of one directory that Windows lists for
// each: the outcome that Windows' public documentation gives (the
// FsRtlIsNameInExpression reference, [MS-FSA] 2.1.4.4, the CIFS rules for
// MS-DOS wildcard semantics, Microsoft KB Q130860, the .NET team's
// "Wildcards in Windows", and "Naming Files, Paths, and Namespaces" for the
// trailing dots and blanks that normalisation drops), and where that leaves a
// point open, what Windows was recorded to list. One table for the matcher's
// unit test and for the end-to-end test. Wine is no authority here: its own
// matching differs.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_WINDOWS_WILDCARDS_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_WINDOWS_WILDCARDS_H_

#include <string>
#include <vector>

// Names that Windows can hold, no two alike but for case, none hidden on the
// POSIX port.
inline const std::vector<std::string> kWildcardNames = {
    "noext",        "abc",       "a",         "ab",
    "a b",          "a.b",       "a.b.txt",   "temp.txt",
    "temptemp.txt", "file.txt",  "file1.txt", "File22.Txt",
    "x.txt",        "x.txt.txt", "x.txt.bak", "archive.tar.gz",
};

struct WindowsWildcardCase {
  std::string component;
  std::vector<std::string> lists;  // of kWildcardNames, in their order
  // Whether Wine lists the same, so that the Windows build can be run on the
  // case under Wine too. Its '?' takes exactly one character, dots included,
  // and its "*." lists every name.
  bool wineListsTheSame = true;
};

// clang-format off
inline const std::vector<WindowsWildcardCase> kWindowsWildcardCases = {
    // "*." lists the names without a dot. Only the '*' directly before the
    // dot is a DOS_STAR: in "**." the first '*' may take the last dot, so it
    // lists every name (it listed the names without a dot before).
    {"*.", {"noext", "abc", "a", "ab", "a b"}, false},
    {"**.", kWildcardNames, false},
    // '?' matches one character, or none before a dot or the end (Q130860).
    {"TEM?????.???", {"temp.txt", "temptemp.txt"}, false},
    {"file?.txt", {"file.txt", "file1.txt"}, false},
    {"?", {"a"}},
    {"??", {"a", "ab"}, false},
    {"???", {"abc", "a", "ab", "a b"}, false},
    {"a?", {"a", "ab"}, false},
    {"a?b", {"a b"}, false},  // no '?' takes a dot
    {"?.?", {"a", "a.b"}, false},
    {"?????.???", {"noext", "abc", "a", "ab", "a b", "a.b", "temp.txt", "file.txt", "file1.txt",
                   "x.txt"}, false},
    {"x.???", {"x.txt"}},
    // Trailing dots and blanks are dropped.
    {"x.txt.", {"x.txt"}},
    {"x.txt ", {"x.txt"}},
    {"a.b.", {"a.b"}},
    {"noext.", {"noext"}},
    {"abc ", {"abc"}},
    {"   ", {}},
    // All of them; where the component ended in a dot and still holds a
    // wildcard, one dot is put back.
    {"* .", {"noext", "abc", "a", "ab", "a b"}, false},
    {"*..", {"noext", "abc", "a", "ab", "a b"}, false},
    {"*. .", {"noext", "abc", "a", "ab", "a b"}, false},
    {"*. ", kWildcardNames, false},
    {"*.. ", kWildcardNames, false},
    {"* . ", kWildcardNames, false},
    // "." followed by '*' matches a dot or the end of the name.
    {"a.*", {"a", "a.b", "a.b.txt"}},
    {"x.txt.*", {"x.txt", "x.txt.txt", "x.txt.bak"}},
    // '*' before a dot stops at the name's last dot, so the tail ends the name.
    {"*.txt", {"a.b.txt", "temp.txt", "temptemp.txt", "file.txt", "file1.txt", "File22.Txt", "x.txt",
               "x.txt.txt"}},
    {"**.txt", {"a.b.txt", "temp.txt", "temptemp.txt", "file.txt", "file1.txt", "File22.Txt", "x.txt",
                "x.txt.txt"}},
    {"*.tx?", {"a.b.txt", "temp.txt", "temptemp.txt", "file.txt", "file1.txt", "File22.Txt", "x.txt",
               "x.txt.txt"}},
    {"*.tar.gz", {"archive.tar.gz"}},
    {"*.gz", {"archive.tar.gz"}},
    {"*.tar", {}},
    // Any other '*' is plain.
    {"temp*", {"temp.txt", "temptemp.txt"}},
    {"*p.txt", {"temp.txt", "temptemp.txt"}},
    {"*", kWildcardNames},
    {"*.*", kWildcardNames},
    // A DOS_STAR, typed as '<', may take the name's last dot as the last
    // character of its run, but nothing after it.
    {"<", {"noext", "abc", "a", "ab", "a b"}, false},
    {"<<", kWildcardNames, false},
    {"a<b", {"ab", "a b", "a.b"}, false},
    {"x<txt", {"x.txt", "x.txt.txt"}, false},
    {"F<", {}, false},
    // No wildcards: the one name, regardless of case; "." names the directory.
    {"ABC", {"abc"}},
    {"a.b.txt", {"a.b.txt"}},
    {".", {}},
};
// clang-format on

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_WINDOWS_WILDCARDS_H_
