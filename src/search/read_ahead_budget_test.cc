// The read-ahead budget as the walk spends it: what the walk takes of what
// the workers read ahead is given back, so that they go on reading ahead of
// the walk to the end, however many directories there are.
#include "search/read_ahead_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support/fake_tree.h"

namespace {

// Directories that together hold more than the budget: the workers read
// nearly all of them, and the walk only those it comes to before a worker
// has. Were what is ahead never given back, the budget would stay full once
// the first ones are read, and the walk would read the rest itself, as on
// one CPU: the rows would be the same. So too were what the walk is done
// with, and has passed on to be freed, never given back once it is.
TEST(ReadAheadBudget, IsGivenBackSoThatTheWorkersReadAheadToTheEnd) {
  const struct {
    const char* name;
    int directories;
    int files;
    std::size_t nameLength;
    std::chrono::microseconds delay;
    int mostOfTwenty;  // the walk's share of the searches, in twentieths, at most
  } cases[] = {
      // Some 1 in 100 reads by the walk as a rule, up to 1 in 20 under
      // ThreadSanitizer on a loaded machine; about half where it is never
      // given back.
      {"small directories", 4000, 16, 150, std::chrono::microseconds(100), 5},
      // Nodes of a few rows each, which stay ahead until a worker frees them
      // once the walk is done with them: together more than the budget.
      {"many directories of few files", 8000, 3, 240, std::chrono::microseconds(20), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem& fs = fakeFileSystem();
    fs = FakeFileSystem{};
    fs.walkThread = std::this_thread::get_id();
    fs.directories.resize(1);
    for (int d = 1; d <= c.directories; ++d) {
      // Appended rather than "d" + ..., which GCC 12 at -O3 takes for an
      // overlapping copy (-Wrestrict).
      std::string directoryName = "d";
      directoryName += std::to_string(d);
      fs.directories[0].push_back(directory(directoryName, d));
      std::vector<FakeEntry> files;
      for (int f = 0; f < c.files; ++f) {
        std::string name = "f";
        name += std::to_string(f);
        name.resize(c.nameLength, 'x');
        files.push_back(file(name));
      }
      fs.directories.push_back(files);
    }
    fs.cpus = 8;
    // Each search waits a little, as on a disk or a share, so that the
    // workers, which wait side by side, stay ahead of the walk however busy
    // the machine is.
    fs.callDelay = c.delay;
    const std::vector<std::string> rows = searchFake("**");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.directories * c.files));
    // A match and a descent for the top and each directory, by either, and
    // again by the walk for one that a worker gave back.
    EXPECT_GE(fs.findFirstCalls, 2 * (c.directories + 1));
    EXPECT_LT(fs.walkFindFirstCalls * 20, fs.findFirstCalls * c.mostOfTwenty)
        << "the walk read " << fs.walkFindFirstCalls << " of " << fs.findFirstCalls;
    EXPECT_EQ(fs.openHandles, 0);
  }
}

}  // namespace
