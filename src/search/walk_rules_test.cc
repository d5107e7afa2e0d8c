// The walk's rules as the user meets them, over the in-memory platform: what
// each error of a failed search does to the listing, which names are the
// directory's own "." and "..", and which of a directory's failures is told.
#include "search/walk_rules.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support/fake_tree.h"

namespace {

constexpr int kCpus = 8;

struct Outcome {
  std::vector<std::string> rows;
  std::vector<RecordedFailure> failures;
  bool outOfMemory = false;
};

Outcome walk(const char* pattern, int cpus) {
  fakeFileSystem().cpus = cpus;
  Outcome outcome;
  FileCollector::State state;
  try {
    FileCollector collector{state};
    FileSearch fileSearch;
    fileSearch.start(pattern, 0, collector);
  } catch (const std::bad_alloc&) {
    outcome.outOfMemory = true;
  }
  outcome.rows = recordedPaths(state);
  outcome.failures = state.failures;
  return outcome;
}

class WalkRulesTest : public FakeWalkTest {};

// What an error of the search for the files of the pattern's own directory
// does, once, on one CPU and with workers to hold back: every code the walk
// knows by name, and one it does not.
enum class Does {
  // Nothing is told, and the subdirectories are still searched: nothing
  // matched, or the final component may be what failed.
  kPassesOverTheFiles,
  // Nothing is told, and nothing below is searched: the directory cannot be
  // opened, and its search for subdirectories would fail the same way.
  kPassesOverTheDirectory,
  // Made again, where the workers can be held back (or let go): nothing is
  // lost. Where there are none, nothing frees what lacks: it is told.
  kIsMadeAgain,
  // The same, but where there are no workers, the walk ends out of memory.
  kIsMadeAgainOrEndsTheWalk,
  // Told, and the subdirectories are still searched.
  kIsTold,
};

TEST_F(WalkRulesTest, EachErrorOfASearchDoesWhatItsKindCallsFor) {
  const struct {
    DWORD error;
    Does does;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, Does::kPassesOverTheFiles},
      {ERROR_NO_MORE_FILES, Does::kPassesOverTheFiles},
      {ERROR_INVALID_NAME, Does::kPassesOverTheFiles},
      {ERROR_BAD_PATHNAME, Does::kPassesOverTheFiles},
      {ERROR_FILENAME_EXCED_RANGE, Does::kPassesOverTheFiles},
      {ERROR_PATH_NOT_FOUND, Does::kPassesOverTheDirectory},
      {ERROR_INVALID_DRIVE, Does::kPassesOverTheDirectory},
      {ERROR_ACCESS_DENIED, Does::kPassesOverTheDirectory},
      {ERROR_NETWORK_ACCESS_DENIED, Does::kPassesOverTheDirectory},
      {ERROR_CANT_ACCESS_FILE, Does::kPassesOverTheDirectory},
      {ERROR_CANT_RESOLVE_FILENAME, Does::kPassesOverTheDirectory},
      {ERROR_DIRECTORY, Does::kPassesOverTheDirectory},
      {ERROR_TOO_MANY_OPEN_FILES, Does::kIsMadeAgain},
      {ERROR_NO_SYSTEM_RESOURCES, Does::kIsMadeAgain},
      {ERROR_NONPAGED_SYSTEM_RESOURCES, Does::kIsMadeAgain},
      {ERROR_PAGED_SYSTEM_RESOURCES, Does::kIsMadeAgain},
      {ERROR_WORKING_SET_QUOTA, Does::kIsMadeAgain},
      {ERROR_PAGEFILE_QUOTA, Does::kIsMadeAgain},
      {ERROR_COMMITMENT_LIMIT, Does::kIsMadeAgain},
      {ERROR_NOT_ENOUGH_MEMORY, Does::kIsMadeAgainOrEndsTheWalk},
      {ERROR_OUTOFMEMORY, Does::kIsMadeAgainOrEndsTheWalk},
      {ERROR_NETNAME_DELETED, Does::kIsTold},
      {ERROR_UNEXP_NET_ERR, Does::kIsTold},
      {ERROR_BAD_NETPATH, Does::kIsTold},
      {ERROR_NOT_READY, Does::kIsTold},
      {ERROR_IO_DEVICE, Does::kIsTold},
      {ERROR_SEM_TIMEOUT, Does::kIsTold},
      {ERROR_FILE_CORRUPT, Does::kIsTold},
      {ERROR_NO_UNICODE_TRANSLATION, Does::kIsTold},
  };
  const std::vector<std::string> all = {"t.txt", "sub/s.txt"};
  const std::vector<std::string> below = {"sub/s.txt"};
  for (const auto& c : cases) {
    for (const int cpus : {1, kCpus}) {
      SCOPED_TRACE(testing::Message() << "error " << c.error << " on " << cpus << " CPUs");
      SetUp();
      FakeFileSystem& fs = fakeFileSystem();
      fs.directories = {{file("t.txt"), directory("sub", 1)}, {file("s.txt")}};
      // The walk's first search is the top's search for files.
      fs.walkFailures = {c.error};
      const Outcome outcome = walk("**", cpus);
      EXPECT_EQ(fs.walkSearches, 1u);
      const std::vector<RecordedFailure> told = {{".", c.error, 0}};
      switch (c.does) {
        case Does::kPassesOverTheFiles:
          EXPECT_EQ(outcome.rows, below);
          EXPECT_TRUE(outcome.failures.empty());
          break;
        case Does::kPassesOverTheDirectory:
          EXPECT_TRUE(outcome.rows.empty());
          EXPECT_TRUE(outcome.failures.empty());
          // The one search that failed.
          EXPECT_EQ(fs.findFirstCalls, 1);
          break;
        case Does::kIsMadeAgain:
          EXPECT_EQ(outcome.rows, cpus == 1 ? below : all);
          EXPECT_EQ(outcome.failures, cpus == 1 ? told : std::vector<RecordedFailure>{});
          break;
        case Does::kIsMadeAgainOrEndsTheWalk:
          EXPECT_EQ(outcome.outOfMemory, cpus == 1);
          if (cpus != 1) {
            EXPECT_EQ(outcome.rows, all);
          }
          EXPECT_TRUE(outcome.failures.empty());
          break;
        case Does::kIsTold:
          EXPECT_EQ(outcome.rows, below);
          EXPECT_EQ(outcome.failures, told);
          break;
      }
      if (c.does != Does::kIsMadeAgainOrEndsTheWalk) {
        EXPECT_FALSE(outcome.outOfMemory);
      }
      TearDown();
    }
  }
}

// A name that begins with two dots is a name like any other: on Windows,
// where only the attribute hides, "..cache" is a visible directory, entered
// and listed, while the directory's own "." and ".." are never entered.
TEST_F(WalkRulesTest, ANameThatBeginsWithTwoDotsIsNoDotEntry) {
  FakeFileSystem& fs = fakeFileSystem();
  fs.directories = {{directory(".", 0), directory("..", 0), file("a"), directory("..cache", 1),
                     directory(".x", 2), file("..b")},
                    {directory(".", 1), directory("..", 0), file("c"), directory("...d", 3)},
                    {directory(".", 2), directory("..", 0), file("x")},
                    {directory(".", 3), directory("..", 1), file("d")}};
  const std::vector<std::string> expected = {"a", "..b", "..cache/c", "..cache/...d/d", ".x/x"};
  for (const int cpus : {1, kCpus}) {
    SCOPED_TRACE(testing::Message() << cpus << " CPUs");
    const Outcome outcome = walk("**", cpus);
    EXPECT_EQ(outcome.rows, expected);
    EXPECT_TRUE(outcome.failures.empty());
  }
}

// Where the search for a directory's files fails with one error and its
// search for subdirectories with another, the first is told, once, after
// the files that were found: on one CPU and read ahead, where the walk
// reads the directory again for the workers' failures.
TEST_F(WalkRulesTest, TheFirstFailureOfADirectoryIsTheOneTold) {
  for (const auto& [first, second] : {std::pair{ERROR_IO_DEVICE, ERROR_NETNAME_DELETED},
                                      {ERROR_NETNAME_DELETED, ERROR_IO_DEVICE}}) {
    for (const int cpus : {1, kCpus}) {
      for (const std::size_t after : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "errors " << first << ", " << second << " after "
                                        << after << " on " << cpus << " CPUs");
        SetUp();
        FakeFileSystem& fs = fakeFileSystem();
        fs.directories = {{directory("a", 1), directory("x", 2), directory("z", 3)},
                          {file("a1")},
                          {file("x1"), file("x2"), directory("sub", 4)},
                          {file("z1")},
                          {file("s1")}};
        fs.breaksOff[2] = {after, first, false, false, second};
        const Outcome outcome = walk("**", cpus);
        std::vector<std::string> expected = {"a/a1"};
        if (after == 1) {
          expected.push_back("x/x1");
          expected.push_back("x/sub/s1");
        }
        expected.push_back("z/z1");
        EXPECT_EQ(outcome.rows, expected);
        EXPECT_EQ(outcome.failures, (std::vector<RecordedFailure>{{"x/", first, 1 + after}}));
        TearDown();
      }
    }
  }
}

}  // namespace
