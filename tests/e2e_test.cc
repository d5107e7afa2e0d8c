// dirpeek end to end: fixture trees on disk, the built program run on them,
// standard output, standard error and the exit status checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <map>
#include <string>
#include <vector>

#include "test_support/fixture.h"
#include "test_support/windows_wildcards.h"

namespace {

std::string usage() {
  return "usage>dirpeek [-opts] file(s)" + target().lineEnd;
}

struct CommandLineCase {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

}  // namespace

TEST(CommandLine, JudgesEveryOptionBeforeListing) {
  Tree tree;
  tree.file("a.txt", 3);
  const std::string a = row("a.txt", 3);
  const CommandLineCase cases[] = {
      {{}, "", usage(), 0},
      {{"-?"}, "", usage(), 0},
      {{"-?x"}, "", usage(), 0},
      {{"-?", "-?"}, "", usage() + usage(), 0},
      {{"-?", "a.txt"}, a, usage(), 0},
      {{"a.txt", "-?"}, a, usage(), 0},
      {{"a.txt", "-x"}, "", "bad option '-x'", 1},
      {{"-x", "-?"}, "", "bad option '-x'", 1},
      {{"-?", "-x"}, "", usage() + "bad option '-x'", 1},
      {{"-"}, "", "bad option '-'", 1},
      {{"--"}, "", "bad option '--'", 1},
      {{"-h", "a.txt"}, "", "bad option '-h'", 1},
      {{"nothing*.here"}, "", "", 0},
      {{"a.txt", "a.txt"}, a + a, "", 0},
  };
  for (const CommandLineCase& c : cases) {
    const Result r = runDirpeek(c.args, tree.root);
    std::string shown;
    for (const std::string& arg : c.args) {
      shown += " " + arg;
    }
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
  }
}

TEST(CommandLine, ListsEachPatternCompletelyBeforeTheNext) {
  Tree tree;
  tree.file("one/x.txt", 1);
  tree.file("one/y.txt", 2);
  tree.file("two/z.txt", 3);
  const Result r = runDirpeek({"two/*", "one/*", "two/z.txt"}, tree.root);
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[0], row("two/z.txt", 3));
  EXPECT_EQ(sortedLines(rows[1] + rows[2]), sortedLines(row("one/x.txt", 1) + row("one/y.txt", 2)));
  EXPECT_EQ(rows[3], row("two/z.txt", 3));
}

struct PatternCase {
  std::string pattern;
  std::vector<std::string> rows;  // in any order
};

// Paths as typed, the final component matched against the names, plain
// visible files only.
TEST(Patterns, ListTheMatchingVisibleFilesUnderThePathAsTyped) {
  Tree tree;
  tree.file("a.txt", 1);
  tree.file("B.TXT", 2);
  tree.file("c.log", 3);
  tree.file(".hidden.txt", 4);
  tree.directory("dir.txt");
  tree.file("sub/dir/x.log", 5);
  tree.file("sub/dir/.y.log", 6);
  tree.file(".hid/h.txt", 7);
  tree.file("aXb.txt", 8);
  const std::string d = target().drive;
  const PatternCase cases[] = {
      {"*.txt", {row("a.txt", 1), row("B.TXT", 2), row("aXb.txt", 8)}},
      {"*.TXT", {row("a.txt", 1), row("B.TXT", 2), row("aXb.txt", 8)}},
      {d + ":*.log", {row(d + ":c.log", 3)}},
      {d + ":", {}},
      {"sub/dir\\*.log", {row("sub/dir\\x.log", 5)}},
      {"sub\\dir/*", {row("sub\\dir/x.log", 5)}},
      {tree.absolute("sub/dir/") + "*.LOG", {row(tree.absolute("sub/dir/") + "x.log", 5)}},
      {"a.txt", {row("a.txt", 1)}},
      {"A.TXT", {row("a.txt", 1)}},
      {"a.t?t", {row("a.txt", 1)}},
      {"dir.txt", {}},
      {"sub", {}},
      {"sub/", {}},
      {"sub/dir\\", {}},
      {".hidden.txt", {}},
      {".hid/*", {row(".hid/h.txt", 7)}},
      {"a**b.txt", {row("aXb.txt", 8)}},
      {"sub/**/x.log", {}},
      {"missing/*", {}},
      {"", {}},
  };
  for (const PatternCase& c : cases) {
    const Result r = runDirpeek({c.pattern}, tree.root);
    std::string expected;
    for (const std::string& line : c.rows) {
      expected += line;
    }
    EXPECT_EQ(sortedLines(r.out), sortedLines(expected)) << c.pattern;
    EXPECT_EQ(r.err, "") << c.pattern;
    EXPECT_EQ(r.status, 0) << c.pattern;
  }
}

// The final component lists what Windows is documented to list, by the table
// that the matcher's unit test uses too. Under Wine only the cases on which
// Wine's own matching agrees with Windows' are run.
TEST(Patterns, MatchTheFinalComponentAsWindowsIsDocumentedTo) {
  Tree tree;
  const auto size = [](const std::string& name) {
    return static_cast<long long>(std::find(kWildcardNames.begin(), kWildcardNames.end(), name) -
                                  kWildcardNames.begin() + 1);
  };
  for (const std::string& name : kWildcardNames) {
    tree.file(name, size(name));
  }
  for (const WindowsWildcardCase& c : kWindowsWildcardCases) {
    if (target().windows && !c.wineListsTheSame) {
      continue;
    }
    std::string expected;
    for (const std::string& name : c.lists) {
      expected += row(name, size(name));
    }
    const Result r = runDirpeek({c.component}, tree.root);
    EXPECT_EQ(sortedLines(r.out), sortedLines(expected)) << "'" << c.component << "'";
    EXPECT_EQ(r.err, "") << "'" << c.component << "'";
    EXPECT_EQ(r.status, 0) << "'" << c.component << "'";
  }
}

TEST(Patterns, KeepTheDirectorysOwnOrder) {
  Tree tree;
  for (const char* name : {"m.txt", "B.txt", "a.txt", "Z.txt", "k.txt", "c.txt"}) {
    tree.file(name);
  }
  std::string expected;
  for (const std::string& name : orderedNames(tree.root)) {
    if (name != "." && name != "..") {
      expected += row(name, 0);
    }
  }
  EXPECT_EQ(runDirpeek({"*"}, tree.root).out, expected);
}

TEST(Patterns, PrintSizesOf4GiBAndMoreInFull) {
  Tree tree;
  tree.file("big", 5368709121);
  tree.file("edge", 4294967296);
  EXPECT_EQ(sortedLines(runDirpeek({"*"}, tree.root).out),
            sortedLines(row("big", 5368709121) + row("edge", 4294967296)));
}

TEST(Patterns, ListMoreFilesThanTheReservedRoom) {
  Tree tree;
  std::string expected;
  for (int i = 0; i < 4200; ++i) {
    const std::string name = std::string("f").append(std::to_string(i));
    tree.file(name, i);
    expected += row(name, i);
  }
  EXPECT_EQ(sortedLines(runDirpeek({"*"}, tree.root).out), sortedLines(expected));
}

TEST(Patterns, ShowTheLocalTimeOfTheZone) {
  Tree tree;
  tree.file("a", 1, 1704067200, 5000000);  // 2024-01-01 00:00:00.005 UTC
  EXPECT_EQ(runDirpeek({"a"}, tree.root, {"TZ=Asia/Kolkata"}).out,
            row("a", 1, "2024-01-01  5:30:00.005"));
  EXPECT_EQ(runDirpeek({"a"}, tree.root).out, row("a", 1, "2024-01-01  0:00:00.005"));
}

// Far more rows than the program holds at once, in batches that end by their
// count (short paths) and by their text (long ones), come out as one listing,
// and the next pattern after them.
TEST(Patterns, ListALongListingWholeAndInOrderBeforeTheNextPattern) {
  Tree tree;
  std::map<std::string, long long> sizes;
  const auto file = [&](const std::string& path, long long size) {
    tree.file(path, size);
    sizes[path] = size;
  };
  file("top.txt", 7);
  for (int i = 0; i < 5000; ++i) {
    file("s/" + std::to_string(i), i % 7 == 0 ? 4294967296LL + i : i);
  }
  for (int i = 0; i < 2000; ++i) {
    file("l/" + repeat("x", 100) + std::to_string(i), i * 1009);
  }
  const auto rowsOf = [&](const std::string& directory) {
    std::string rows;
    for (const std::string& name : orderedNames(tree.at(directory))) {
      const auto found = sizes.find(directory + "/" + name);
      if (found != sizes.end()) {
        rows += row(found->first, found->second);
      }
    }
    return rows;
  };
  std::string expected = row("top.txt", 7);
  for (const std::string& name : orderedNames(tree.root)) {
    if (name == "s" || name == "l") {
      expected += rowsOf(name);
    }
  }
  expected += rowsOf("s");
  const Result r = runDirpeek({"**", "s/*"}, tree.root);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The path buffer holds 259 bytes of text. "./" repeated makes long paths
// that still name the tree's root.
TEST(LongPaths, AnArgumentIsCutTo259Bytes) {
  Tree tree;
  tree.file("a.t", 1);
  tree.file("a.txt", 2);
  const std::string dots = repeat("./", 128);
  const Result r = runDirpeek({dots + "a.txt and whatever follows"}, tree.root);
  EXPECT_EQ(r.out, row(dots + "a.t", 1));
  EXPECT_EQ(r.status, 0);
}

TEST(LongPaths, ANameIsListedOnlyWhenTheWholePathFits) {
  Tree tree;
  tree.file("a.txt", 1);
  tree.file("ab.txt", 2);
  tree.file(repeat("x", 40) + ".txt", 3);
  // 254 bytes of directory part and a final component of 5: a search path of
  // 259 bytes, with room for names of 5 bytes.
  const std::string dots = repeat("./", 127);
  EXPECT_EQ(runDirpeek({dots + "*.txt"}, tree.root).out, row(dots + "a.txt", 1));
  // A long final component takes no room from the names it matches.
  const std::string shorter = repeat("./", 100);
  const std::string longName = repeat("x", 40) + ".txt";
  EXPECT_EQ(runDirpeek({shorter + repeat("x", 40) + ".t?t"}, tree.root).out,
            row(shorter + longName, 3));
}

TEST(DoubleByteCodePage, ATrailByteIsNoSeparator) {
  if (std::setlocale(LC_CTYPE, "zh_TW.BIG5") == nullptr) {
    GTEST_SKIP() << "no zh_TW.BIG5 locale (localedef -i zh_TW -f BIG5 zh_TW.BIG5)";
  }
  std::setlocale(LC_CTYPE, "C");
  // 0xB3 0x5C is one Big5 character whose trail byte is '\'.
  const std::string name = "\xB3\x5C";
  Tree tree;
  tree.file(name + "a.txt", 1);
  tree.file(name + "/b.txt", 2);
  const std::vector<std::string> big5 = {"LC_ALL=zh_TW.BIG5"};
  // Under Wine the locale makes Big5 the code page of the program without
  // the manifest's UTF-8, as Windows before 10 version 1903 runs it.
  const auto inBig5 = [&](const std::string& pattern) {
    return target().windows ? runSystemCodePageDirpeek({pattern}, tree.root, big5)
                            : runDirpeek({pattern}, tree.root, big5);
  };
  if (!target().windows || !target().systemCodePageProgram.empty()) {
    EXPECT_EQ(inBig5(name + "*").out, row(name + "a.txt", 1));
    EXPECT_EQ(inBig5(name + "\\*.txt").out, row(name + "\\b.txt", 2));
  }
  if (target().windows) {
    // dirpeek.exe itself gives the same names in UTF-8, its code page.
    const std::string utf8 = "\u8a31";
    EXPECT_EQ(runDirpeek({name + "*"}, tree.root, big5).out, row(utf8 + "a.txt", 1));
    EXPECT_EQ(runDirpeek({name + "\\*.txt"}, tree.root, big5).out, row(utf8 + "\\b.txt", 2));
    return;
  }
  // Read as single bytes, the same patterns name a directory "\xB3" that is not there.
  EXPECT_EQ(runDirpeek({name + "*"}, tree.root).out, "");
  EXPECT_EQ(runDirpeek({name + "\\*.txt"}, tree.root).out, "");
}
