// What only the POSIX port meets: names that hold '\' and ':', which POSIX
// allows, and limits on descriptors and stack that the tree must not outgrow.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/fixture.h"

namespace {

struct NamedFile {
  std::string path;  // relative to the tree, as it is printed
  long long size;
};

}  // namespace

// A name that the walk found is taken as it is: only the text the user typed
// is read by the pattern rules. Each tree is made in both orders, so that the
// directory yields the odd name before its plain twin and after it.
TEST(PosixNames, ABackslashOrColonInAFoundNameIsPartOfTheName) {
  if (target().windows) {
    GTEST_SKIP() << "Windows names hold no '\\' or ':'";
  }
  const struct Case {
    const char* name;
    std::vector<NamedFile> files;
  } cases[] = {
      {"a directory named like a drive", {{"x:/in.txt", 1}, {"top.txt", 2}}},
      {"a drive and a dot", {{"x:./real.txt", 3}, {"top.txt", 4}}},
      {"a drive before a sibling's name", {{"x:sub/a.txt", 5}, {"sub/b.txt", 6}}},
      {"a backslash beside the same path with '/'",
       {{"back\\slash/odd.txt", 7}, {"back/slash/plain.txt", 8}}},
      {"a backslash before '..'", {{"a\\../in.txt", 9}, {"a/x.txt", 10}}},
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reversed ? ", reversed" : ""));
      Tree tree;
      std::string expected;
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        const NamedFile& f = c.files[reversed ? c.files.size() - 1 - i : i];
        tree.file(f.path, f.size);
        expected += row(f.path, f.size);
      }
      const Result r = runDirpeek({"**"}, tree.root);
      EXPECT_EQ(sortedLines(r.out), sortedLines(expected));
      EXPECT_EQ(r.status, 0);
    }
  }
}

// Under 16 descriptors and 32 KiB of stack, trees deep (a chain deeper than
// the path allows), wide and full of links back list exactly what they list
// without limits, on one CPU and read ahead.
TEST(PosixLimits, DescriptorsAndStackDoNotGrowWithTheTree) {
  if (target().windows) {
    GTEST_SKIP() << "Wine needs more than these limits to start";
  }
  Tree deep;
  std::string chain = "r";
  for (int i = 0; i < 140; ++i) {
    deep.file(chain + "/f", i);
    chain += "/d";
  }
  Tree wide;
  for (int i = 0; i < 2000; ++i) {
    wide.file("r/f" + std::to_string(i), i);
    if (i % 10 == 0) {
      wide.file("r/d" + std::to_string(i) + "/g", i);
      wide.file("r/d" + std::to_string(i) + "/e/h", i);
    }
  }
  Tree loops;
  for (const char* directory : {"r", "r/a", "r/a/b", "r/c"}) {
    loops.file(std::string(directory) + "/file", 1);
    loops.symlink(std::string(directory) + "/self", ".");
    loops.symlink(std::string(directory) + "/up", "..");
  }
  const struct Case {
    const char* name;
    const Tree& tree;
    std::size_t stackLimit;
  } cases[] = {
      {"deep", deep, 32 * 1024},
      {"wide", wide, 32 * 1024},
      {"loops", loops, 32 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result unlimited = runDirpeek({"r/**"}, c.tree.root);
    ASSERT_EQ(unlimited.status, 0);
    ASSERT_GE(lines(unlimited.out).size(), 4u);
    if (&c.tree == &deep) {
      // Down to where the path stops fitting: "r/" and a "d/" a level, then
      // the final component.
      ASSERT_GE(lines(unlimited.out).size(), 120u);
    }
    RunOptions limited;
    limited.descriptorLimit = 16;
    limited.stackLimit = c.stackLimit;
    const Result r = runDirpeek({"r/**"}, c.tree.root, limited);
    EXPECT_EQ(r.out, unlimited.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// With one descriptor beside the standard streams, every link is looked at
// and followed as without a limit, on one CPU and read ahead: a directory
// whose subdirectories come in several batches, links among them, and links
// from each directory to the next, which workers reading ahead leave short of
// descriptors.
TEST(PosixLimits, LinksAreFollowedWithOneDescriptorLeft) {
  if (target().windows) {
    GTEST_SKIP() << "Wine needs more than this limit to start";
  }
  Tree batches;
  batches.file("r/target/x", 1);
  for (int i = 0; i < 3000; ++i) {
    batches.directory("r/d" + std::to_string(i));
    if (i % 300 == 0) {
      batches.symlink("r/link" + std::to_string(i), "target");
    }
  }
  Tree chain;
  for (int i = 0; i < 40; ++i) {
    const std::string directory = "r/t/d" + std::to_string(i);
    for (int j = 0; j < 10; ++j) {
      chain.file(directory + "/f" + std::to_string(j), i);
      chain.file(directory + "/sub/g" + std::to_string(j), i);
    }
    chain.symlink(directory + "/sub/up", "..");
    chain.symlink(directory + "/next", "../d" + std::to_string((i + 1) % 40) + "/sub");
  }
  RunOptions limited;
  limited.descriptorLimit = 4;
  for (const auto& [name, tree] : {std::pair{"batches", &batches}, {"chain", &chain}}) {
    SCOPED_TRACE(name);
    const Result unlimited = runDirpeek({"r/**"}, tree->root);
    ASSERT_EQ(unlimited.status, 0);
    for (int run = 0; run < 3; ++run) {
      const Result r = runDirpeek({"r/**"}, tree->root, limited);
      EXPECT_EQ(sortedLines(r.out), sortedLines(unlimited.out)) << "run " << run;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}
