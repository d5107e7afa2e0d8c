// The walk ends, on one CPU and read ahead, over the in-memory platform:
// where the loop check can never tell whether a link leads back, and where
// the walk waits for a directory that a worker reads. Each walk that may wait
// for a worker is bounded in time (recorded).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "test_support/fake_tree.h"

namespace {

// A name and a number, appended (GCC 12 at -O3 takes "x" + std::to_string(i)
// for an overlapping copy, -Wrestrict).
std::string numbered(const char* prefix, int i) {
  return std::string(prefix).append(std::to_string(i));
}

constexpr int kCpus = 8;

// So long a test may wait for a search that takes a second at most: past it,
// the walk waits for what will never come.
constexpr std::chrono::seconds kGenerousBound{60};

// What the search reports of `pattern` with `cpus` CPUs, the walk on a thread
// of its own. Where the walk waits for a worker that nobody wakes, the test
// fails once kGenerousBound has passed rather than hang; the walk's thread
// cannot be ended from outside, so the process ends with the failure.
FileCollector::State recorded(const char* pattern, int cpus) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  FileCollector::State state;
  fakeFileSystem().cpus = cpus;
  std::thread walk([&] {
    fakeFileSystem().walkThread = std::this_thread::get_id();
    try {
      FileCollector collector{state};
      FileSearch fileSearch;
      fileSearch.start(pattern, 0, collector);
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "the walk of " << pattern << " ran out of memory";
    }
    {
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    ended.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  if (!ended.wait_for(lock, kGenerousBound, [&done] { return done; })) {
    ADD_FAILURE() << "the walk of " << pattern << " on " << cpus << " CPUs has not ended in "
                  << kGenerousBound.count() << " s: it waits for a worker that nobody wakes";
    std::fflush(stdout);
    std::_Exit(1);
  }
  lock.unlock();
  walk.join();
  fakeFileSystem().walkThread = std::this_thread::get_id();
  return state;
}

class SearchEndsTest : public FakeWalkTest {};

// Where no directory's identity can ever be read for a lack of descriptors,
// a subdirectory that may lead back (a link, here one to the top, one to a
// directory of its own and one up from below) is passed over on the walk's
// last try, without a word: the walk ends, and lists all that it reaches
// otherwise, the plain subdirectories after such a link too.
TEST_F(SearchEndsTest, ALinkWhoseLoopCheckCannotTellOnTheLastTryIsPassedOver) {
  FakeFileSystem& fs = fakeFileSystem();
  // Long names, so that a walk that went round would soon reach the path's
  // end rather than take hours.
  const std::string self = "self" + std::string(40, 's');
  const std::string up = "up" + std::string(40, 'u');
  fs.directories = {
      {file("top"), directory("a", 1), directory(self, 0, kLink), directory("to-b", 2, kLink),
       directory("z", 3)},
      {file("a1"), directory(up, 0, kLink), directory("deeper", 4)},
      {file("b1")},
      {file("z1")},
      {file("d1")},
  };
  const std::vector<std::string> reached = {"top", "a/a1", "a/deeper/d1", "z/z1"};
  for (const int cpus : {1, kCpus}) {
    SCOPED_TRACE(testing::Message() << cpus << " CPUs");
    fs.identityError = 0;
    std::vector<std::string> told = recordedPaths(recorded("**", cpus));
    EXPECT_EQ(told, (std::vector<std::string>{"top", "a/a1", "a/deeper/d1", "to-b/b1", "z/z1"}))
        << "with every identity read";
    for (const DWORD error : {ERROR_TOO_MANY_OPEN_FILES, ERROR_NOT_ENOUGH_MEMORY}) {
      SCOPED_TRACE(testing::Message() << "every identity fails with " << error);
      fs.identityError = error;
      fs.createFileCalls = 0;
      const FileCollector::State state = recorded("**", cpus);
      EXPECT_EQ(recordedPaths(state), reached);
      EXPECT_TRUE(state.failures.empty());
      EXPECT_GT(fs.createFileCalls, 0);
    }
  }
}

// The walk waits for a directory that a worker is reading, and the worker
// that reads it ends it or hands it over, and wakes the walk: where a worker
// begins the next directory of a chain itself and the walk comes to it
// first, and where a worker is held partway through a large directory until
// the walk comes to it. The rows are those of one CPU.
TEST_F(SearchEndsTest, TheWalkThatWaitsForAWorkerIsWoken) {
  const struct {
    const char* name;
    void (*make)(FakeFileSystem&);
  } cases[] = {
      {"one chain down to the path's end",
       [](FakeFileSystem& fs) {
         fs.directories.resize(120);
         for (int d = 0; d < 119; ++d) {
           fs.directories[static_cast<std::size_t>(d)] = {file(std::to_string(d)),
                                                          directory("n", d + 1)};
         }
       }},
      {"chains below a branching top",
       [](FakeFileSystem& fs) {
         constexpr int kChains = 16;
         constexpr int kLength = 12;
         fs.directories.resize(1 + kChains * kLength);
         for (int c = 0; c < kChains; ++c) {
           fs.directories[0].push_back(directory(numbered("c", c), 1 + c * kLength));
           for (int l = 0; l < kLength; ++l) {
             auto& entries = fs.directories[static_cast<std::size_t>(1 + c * kLength + l)];
             entries = {file(numbered("f", l))};
             if (l + 1 < kLength) {
               entries.push_back(directory("n", 2 + c * kLength + l));
             }
           }
         }
       }},
      {"a worker held partway through a directory",
       [](FakeFileSystem& fs) {
         std::vector<FakeEntry> half;
         for (int i = 0; i < 3000; ++i) {
           half.push_back(file(numbered("h", i)));
         }
         fs.directories = {{directory("before", 1), directory("half", 2), directory("after", 3)},
                           {file("b1"), file("b2")},
                           half,
                           {file("a1")}};
         // "before" is the walk's to read, and the walk comes to "half" next.
         fs.breaksOff[1] = {0, ERROR_NETNAME_DELETED, true};
         fs.hold = {2, 100, 1};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make(fakeFileSystem());
    const FakeFileSystem made = fakeFileSystem();
    fakeFileSystem().hold = {};  // one CPU has no worker to hold
    const std::vector<std::string> expected = recordedPaths(recorded("**", 1));
    ASSERT_FALSE(expected.empty());
    fakeFileSystem() = made;
    EXPECT_EQ(recordedPaths(recorded("**", kCpus)), expected);
    if (made.hold.directory >= 0) {
      EXPECT_TRUE(fakeFileSystem().workerHeld);
      EXPECT_EQ(fakeFileSystem().searchesMoved, 1);
    }
    TearDown();
  }
}

}  // namespace
