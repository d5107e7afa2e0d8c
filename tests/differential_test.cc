// The port against the product: on one tree and one set of patterns, the POSIX
// build and the Windows build under Wine print the same rows, once line ends
// are made alike and each pattern's rows are sorted (the two platforms yield a
// directory's entries in different orders).
#include <gtest/gtest.h>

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
