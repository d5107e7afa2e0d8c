// The port against the product: on one tree and one set of patterns, the POSIX
// build and the Windows build under Wine print the same rows, once line ends
// are made alike and each pattern's rows are sorted (the two platforms yield a
// directory's entries in different orders).
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "test_support/fixture.h"

namespace {

std::vector<std::string> normalised(const std::string& out) {
  std::string text;
  for (char c : out) {
    if (c != '\r') {
      text += c;
    }
  }
  return sortedLines(text);
}

}  // namespace

TEST(Differential, ThePortListsWhatTheProductLists) {
  if (target().posixProgram.empty()) {
    GTEST_SKIP() << "needs --posix-program";
  }
  Tree tree;
  tree.file("a.txt", 1);
  tree.file("B.TXT", 2, 1600000000, 123456700);
  tree.file("c.log", 4294967297);
  tree.file("noext", 5);
  tree.file(".hidden", 6);
  tree.file("src/main.cc", 7);
  tree.file("src/util/x.txt", 8);
  tree.file("src/util/Y.Txt", 9);
  tree.file("src/.git/config.txt", 10);
  tree.file("src/with.dot/z.txt", 11);
  tree.file("deep/a/b/c/d/e/f.txt", 12);
  tree.file("aXb.c", 13);
  tree.file("src/aYb.c", 14);
  // Only patterns on which Wine matches as Windows does: Wine's '?' takes a
  // dot too, and its "*." lists every name.
  const std::vector<std::string> patterns = {
      "*",     "*.*",        "*.txt",       "*.TXT",    "?.txt",   "a.*",
      "noext", "src\\*",     "src/*.cc",    "src",      "src/",    ".hidden",
      "**",    "**.txt",     "src\\**.TXT", "a**b.c",   "deep/**", "missing\\**",
      "*.log", "src/util/*", "**.cc",       "src\\*.*", "*x*",     "a?b.c",
  };
  for (const std::string& pattern : patterns) {
    const Result product = runDirpeek({pattern}, tree.root);
    const Result port = runPosixDirpeek({pattern}, tree.root);
    EXPECT_EQ(normalised(product.out), normalised(port.out)) << pattern;
    EXPECT_EQ(product.status, port.status) << pattern;
  }
}

// Names in many scripts, and stamps on both sides of daylight-saving changes
// in two zones: the same rows, byte for byte but for the line ends.
TEST(Differential, ThePortListsEveryNameAndTimeAsTheProductDoes) {
  if (target().posixProgram.empty()) {
    GTEST_SKIP() << "needs --posix-program";
  }
  Tree tree;
  const std::int64_t stamps[] = {1774745999, 1774746000, 1792889999, 1792890000,
                                 1772953199, 1772953200, 1793512799, 1793512800};
  const char* const names[] = {
      "中文/a.txt",          "日本/深い/b.txt", "\U00020000\U00020001.txt",
      "Привет/файл.txt",     "مرحبا.txt",       "Ελληνικά.txt",
      "한국 어.txt",         "caf\u00e9.txt",   "cafe\u0301.txt",
      "emoji\U0001F600.txt", "ü/ö/ä/ß.txt",     "plain.txt",
  };
  int i = 0;
  for (const char* name : names) {
    const std::int64_t stamp = stamps[static_cast<std::size_t>(i) % std::size(stamps)];
    tree.file(name, i, stamp, 125000000L * (i % 8));
    ++i;
  }
  for (const char* zone : {"TZ=Europe/Berlin", "TZ=America/New_York"}) {
    // Wine reads Unix names in the locale's character set.
    const std::vector<std::string> environment = {zone, "LC_ALL=C.UTF-8"};
    for (const char* pattern : {"**", "日本\\**", "*.txt"}) {
      const Result product = runDirpeek({pattern}, tree.root, environment);
      const Result port = runPosixDirpeek({pattern}, tree.root, environment);
      EXPECT_EQ(normalised(product.out), normalised(port.out)) << zone << " " << pattern;
      EXPECT_EQ(product.err, port.err) << zone << " " << pattern;
      EXPECT_EQ(product.status, port.status) << zone << " " << pattern;
    }
  }
}
