// The search over the in-memory platform: what is reported, in what order,
// and that every find handle is closed however the walk ends.
#include "search/file_search.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "test_support/failing_allocation.h"
#include "test_support/fake_tree.h"

namespace {

class FileSearchTest : public testing::Test {
 protected:
  void SetUp() override { fakeFileSystem() = FakeFileSystem{}; }
  void TearDown() override {
    EXPECT_EQ(fakeFileSystem().openHandles, 0) << "a find handle left open";
    EXPECT_EQ(fakeFileSystem().openFiles, 0) << "a file handle left open";
  }

  // Runs a search; returns the reported paths.
  std::vector<std::string> search(const char* pattern, int flags = 0) {
    return searchFake(pattern, flags, &count);
  }

  int count = 0;
};

TEST_F(FileSearchTest, ReportsPlainVisibleFilesUnderTheDirectoryPartAsTyped) {
  fakeFileSystem().directories = {
      {directory(".", 0), directory("..", 0), file("a.txt", 1), file("b.TXT", 2),
       file("h.txt", 3, kHidden), directory("d.txt", 1), directory("Logs", 1)},
      {file("x.txt", 4), file("y.log", 5)},
  };
  EXPECT_EQ(search("*.txt"), (std::vector<std::string>{"a.txt", "b.TXT"}));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(search("C:LOGS\\*.txt"), (std::vector<std::string>{"C:LOGS\\x.txt"}));
  EXPECT_EQ(search("logs/"), (std::vector<std::string>{}));
  EXPECT_EQ(search("missing/*"), (std::vector<std::string>{}));
  EXPECT_EQ(count, 0);
}

TEST_F(FileSearchTest, WalksDepthFirstFilesBeforeSubdirectories) {
  fakeFileSystem().directories = {
      {directory("b", 1), file("top.c"), directory("a", 2),
       directory(".git", 3, kDirectory | kHidden), directory(".", 0), directory("..", 0)},
      {directory("deep", 4), file("b1.c")},
      {file("a1.c"), file("a2.h")},
      {file("config.c")},
      {file("d1.c")},
  };
  const std::vector<std::string> expected = {"top.c", "b/b1.c", "b/deep/d1.c", "a/a1.c"};
  EXPECT_EQ(search("**.c"), expected);
  EXPECT_EQ(count, 4);
  // Bit 0 of the flags makes a search recursive without "**".
  EXPECT_EQ(search("*.c", 1), expected);
  EXPECT_EQ(search("*.c"), (std::vector<std::string>{"top.c"}));
}

TEST_F(FileSearchTest, ListsANameOnlyWhenItFitsWhole) {
  std::string directoryPart;
  for (int i = 0; i < 127; ++i) {
    directoryPart += "./";
  }
  fakeFileSystem().directories = {{file("a.txt"), file("ab.txt")}};
  EXPECT_EQ(search((directoryPart + "*.txt").c_str()),
            (std::vector<std::string>{directoryPart + "a.txt"}));
}

TEST_F(FileSearchTest, ALinkBackToTheRootEndsWithOneHandleOpenAtATime) {
  fakeFileSystem().directories = {{file("f"), directory("again", 0)}};
  const std::vector<std::string> paths = search("**");
  ASSERT_FALSE(paths.empty());
  EXPECT_LE(paths.back().size(), 259u);
  EXPECT_EQ(static_cast<std::size_t>(count), paths.size());
  // A level's descent is read to the end before its subdirectories are
  // walked, so however deep the walk goes, one handle is open at a time.
  EXPECT_EQ(fakeFileSystem().mostOpenHandles, 1);
}

TEST_F(FileSearchTest, PassesOverLinksBackToADirectoryOfTheWalk) {
  fakeFileSystem().directories = {
      {directory("a", 1), directory("b", 2), file("f")},
      // a/self, a/up and a/c/top lead back; a/b leads to a sibling of a.
      {directory("self", 1, kLink), directory("up", 0, kLink), directory("b", 2, kLink),
       directory("c", 3), file("g")},
      {file("h")},
      {directory("top", 0, kLink), file("i")},
  };
  EXPECT_EQ(search("**"), (std::vector<std::string>{"f", "a/g", "a/b/h", "a/c/i", "b/h"}));
  EXPECT_EQ(fakeFileSystem().memoShared, 0);
  // Reached through a link, the pattern's own directory is still the first on
  // the walk's chain.
  // a/self/up and a/self/c/top lead above the chain, to the root, whose plain
  // subdirectory a is on the chain all the same.
  EXPECT_EQ(search("a/self/**"),
            (std::vector<std::string>{"a/self/g", "a/self/up/f", "a/self/up/b/h", "a/self/b/h",
                                      "a/self/c/i", "a/self/c/top/f", "a/self/c/top/b/h"}));
  EXPECT_EQ(fakeFileSystem().memoShared, 0);
}

// A directory is its volume and its index on that volume: a link to another
// volume, whose root has the index of the pattern's own directory, is
// entered, and only the links that lead back to a directory of the walk, on
// either volume, are passed over.
TEST_F(FileSearchTest, ComparesDirectoriesWithTheirVolumes) {
  FakeFileSystem& fs = fakeFileSystem();
  fs.directories = {
      {directory("mnt", 1, kLink), file("f")},
      // The other volume's root, and its subdirectory.
      {directory("back", 1, kLink), directory("sub", 2), file("m")},
      {directory("home", 0, kLink), directory("root", 1, kLink), file("s")},
  };
  fs.identities[1] = {2, 0};
  fs.identities[2] = {2, 1};
  EXPECT_EQ(search("**"), (std::vector<std::string>{"f", "mnt/m", "mnt/sub/s"}));
  // And from the other volume: the link to the first one's root is entered.
  fs.directories[1].push_back(directory("first", 0, kLink));
  EXPECT_EQ(search("mnt/**"), (std::vector<std::string>{"mnt/m", "mnt/sub/s", "mnt/sub/home/f",
                                                        "mnt/first/f"}));
}

TEST_F(FileSearchTest, ReadsNoIdentityForPlainSubdirectories) {
  fakeFileSystem().directories = {{directory("a", 1), directory("b", 2)},
                                  {directory("c", 3), file("f")},
                                  {file("g")},
                                  {file("h")}};
  EXPECT_EQ(search("**"), (std::vector<std::string>{"a/f", "a/c/h", "b/g"}));
  EXPECT_EQ(fakeFileSystem().createFileCalls, 0);
}

TEST_F(FileSearchTest, ClosesEveryHandleWhenTheListCannotGrow) {
  std::vector<FakeEntry> many;
  for (int i = 0; i < 10000; ++i) {
    many.push_back(file(std::string("f").append(std::to_string(i))));
  }
  fakeFileSystem().directories = {{directory("a", 1)}, {directory("b", 2)}, many};
  FileCollector::State recorded;
  FileCollector collector{recorded};
  FileSearch fileSearch;
  // The collector runs out of memory once it holds a thousand files, deep in
  // the walk, with a search under way.
  static const std::vector<RecordedFile>* files;
  files = &recorded.files;
  allocationFails = [] { return files->size() >= 1000; };
  EXPECT_THROW(fileSearch.start("**", 0, collector), std::bad_alloc);
  allocationFails = nullptr;
  EXPECT_GT(recorded.files.size(), 0u);
  EXPECT_GE(fakeFileSystem().mostOpenHandles, 1);
}

}  // namespace
