// The walk with its directories read ahead, over the in-memory platform:
// whatever the workers meet, the rows and their order are those of the walk
// on one CPU, the calls stay in proportion to the tree, and every handle is
// closed however the walk ends.
#include "search/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "test_support/failing_allocation.h"
#include "test_support/fake_tree.h"

namespace {

constexpr int kCpus = 8;

std::vector<std::string> pathsOf(const FileCollector::State& state);

std::string numbered(const char* prefix, int i) {
  return std::string(prefix).append(std::to_string(i));
}

// Directories 1.. of `count` entries each, made by `entry`, as the entries of
// directory 0.
std::vector<std::vector<FakeEntry>> wide(int count, const std::function<FakeEntry(int)>& entry) {
  std::vector<std::vector<FakeEntry>> directories(1);
  for (int i = 0; i < count; ++i) {
    directories[0].push_back(entry(i));
  }
  return directories;
}

class ReadAheadTest : public FakeWalkTest {
 protected:
  // The rows of `pattern` on one CPU; the number of searches it made is left
  // in `sequentialCalls`.
  std::vector<std::string> onOneCpu(const char* pattern) {
    FakeFileSystem& fs = fakeFileSystem();
    const FakeFileSystem settings = fs;
    fs.cpus = 1;
    fs.workerError = 0;
    fs.findFirstCalls = 0;
    std::vector<std::string> rows = searchFake(pattern);
    sequentialCalls = fs.findFirstCalls;
    fs = settings;
    return rows;
  }

  // The rows of `pattern` read ahead on kCpus CPUs.
  std::vector<std::string> readAhead(const char* pattern) {
    fakeFileSystem().cpus = kCpus;
    fakeFileSystem().findFirstCalls = 0;
    return searchFake(pattern);
  }

  long sequentialCalls = 0;
};

TEST(ReadAheadCpus, AreThoseOfTheProcessUpToALimit) {
  fakeFileSystem() = FakeFileSystem{};
  for (const auto& [cpus, counted] : {std::pair{1, 1}, {2, 2}, {15, 15}, {63, 32}}) {
    fakeFileSystem().cpus = cpus;
    EXPECT_EQ(readAheadCpus(), counted) << cpus << " CPUs";
  }
}

// Each tree is walked on one CPU, then read ahead: the rows are the same,
// and the walk makes no more than twice the searches (a worker's failed one
// is made again by the walk).
TEST_F(ReadAheadTest, ListsWhatOneCpuListsWhateverTheWorkersMeet) {
  std::vector<FakeEntry> photos;
  for (int i = 0; i < 5000; ++i) {
    photos.push_back(file(numbered("p", i) + ".jpg", static_cast<std::uint64_t>(i)));
  }
  const struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> make;
    const char* pattern;
  } cases[] = {
      {"private homes beside a huge open one",
       [&](FakeFileSystem& fs) {
         fs.directories = {{directory("a", 1), directory("b", 2), directory("open", 3),
                            directory("c", 4), directory("d", 5)},
                           {directory("sub", 6)},
                           {directory("sub", 7)},
                           photos,
                           {directory("sub", 8)},
                           {directory("sub", 9)},
                           {file("x")},
                           {file("x")},
                           {file("x")},
                           {file("x")}};
         for (int home : {1, 2, 4, 5}) {
           fs.unreadable[home] = ERROR_ACCESS_DENIED;
         }
       },
       "**"},
      {"thousands of unreadable siblings beside thousands of files",
       [](FakeFileSystem& fs) {
         fs.directories = wide(4000, [](int i) {
           return i % 2 == 0 ? directory(numbered("d", i), i / 2 + 1) : file(numbered("f", i));
         });
         fs.directories.resize(2001);
         for (int d = 1; d <= 2000; ++d) {
           fs.directories[static_cast<std::size_t>(d)] = {file("hidden-by-mode")};
           fs.unreadable[d] = ERROR_ACCESS_DENIED;
         }
       },
       "**"},
      {"workers out of descriptors",
       [](FakeFileSystem& fs) {
         fs.directories = wide(300, [](int i) { return directory(numbered("d", i), i + 1); });
         for (int d = 1; d <= 300; ++d) {
           fs.directories.push_back({file(numbered("f", d)), directory("self", d, kLink)});
         }
         fs.workerError = ERROR_TOO_MANY_OPEN_FILES;
       },
       "**"},
      {"links back, across and around",
       [](FakeFileSystem& fs) {
         fs.directories = {{directory("a", 1), directory("b", 2), file("f")},
                           {directory("self", 1, kLink), directory("up", 0, kLink),
                            directory("b", 2, kLink), directory("c", 3), file("g")},
                           {file("h"), directory("a", 1, kLink)},
                           {directory("top", 0, kLink), file("i")}};
       },
       "**"},
      {"a huge directory below the top, matched from the end",
       [&](FakeFileSystem& fs) {
         fs.directories = {{directory("s", 1), file("a.jpg")}, photos};
         fs.directories[1].push_back(directory("deeper", 0, kLink));
       },
       "**.JPG"},
      {"a directory whose files are more than a worker keeps",
       [](FakeFileSystem& fs) {
         std::vector<FakeEntry> many;
         for (int i = 0; i < 10000; ++i) {
           many.push_back(file(numbered(std::string(200, 'n').c_str(), i)));
         }
         fs.directories = {{file("a"), directory("many", 1), directory("z", 2)}, many, {file("b")}};
       },
       "**"},
      {"a deep chain down to the path's end",
       [](FakeFileSystem& fs) {
         fs.directories.resize(200);
         for (int d = 0; d < 199; ++d) {
           fs.directories[static_cast<std::size_t>(d)] = {file(numbered("f", d)),
                                                          directory("n", d + 1)};
         }
       },
       "**"},
      {"chains of single subdirectories below a branching top",
       [](FakeFileSystem& fs) {
         // Directory d has subdirectories 3d+1..3d+3 for d < 13 (three
         // levels), then each of those below has one, down to 12 more levels.
         constexpr int kBranching = 13;
         constexpr int kChains = 27;
         constexpr int kLinks = 12;
         const int count = 1 + 3 * kBranching + kChains * kLinks;
         fs.directories.resize(static_cast<std::size_t>(count));
         for (int d = 0; d < count; ++d) {
           auto& entries = fs.directories[static_cast<std::size_t>(d)];
           entries = {file(numbered("f", d)), file(numbered("g", d))};
           if (d < kBranching) {
             for (int i = 1; i <= 3; ++i) {
               entries.push_back(directory(numbered("d", i), 3 * d + i));
             }
           } else if (d + kChains < count) {
             entries.push_back(directory("c", d + kChains));
           }
         }
       },
       "**"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make(fakeFileSystem());
    const std::vector<std::string> expected = onOneCpu(c.pattern);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(readAhead(c.pattern), expected);
    EXPECT_LE(fakeFileSystem().findFirstCalls, 2 * sequentialCalls + 2);
    EXPECT_EQ(fakeFileSystem().memoShared, 0);
    TearDown();
  }
}

// A directory whose match cannot open it (missing, out of access, no
// directory) costs that one search, on one CPU and on many: its descent
// would fail the same way. A match that fails for what may be its final
// component's, or finds nothing that matches, is followed by the descent,
// which lists what lies below.
TEST_F(ReadAheadTest, ADirectoryThatCannotBeOpenedIsSearchedOnce) {
  constexpr int kFailing = 300;
  const struct {
    DWORD error;
    long searchesEach;  // of a failing directory, on one CPU
  } cases[] = {
      {ERROR_ACCESS_DENIED, 1},
      {ERROR_PATH_NOT_FOUND, 1},
      {ERROR_DIRECTORY, 1},
      {ERROR_INVALID_NAME, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error);
    SetUp();
    FakeFileSystem& fs = fakeFileSystem();
    fs.directories =
        wide(kFailing, [](int i) { return directory(numbered("d", i), i + 1); });
    for (int d = 1; d <= kFailing; ++d) {
      fs.directories.push_back({file("never.txt"), directory("below", kFailing + 2)});
      fs.unreadable[d] = c.error;
    }
    // "nothing" holds no match, but a subdirectory that does.
    fs.directories[0].push_back(file("top.txt"));
    fs.directories[0].push_back(directory("nothing", kFailing + 1));
    fs.directories.push_back({file("a.dat"), directory("below", kFailing + 2)});
    fs.directories.push_back({file("b.txt")});
    const std::vector<std::string> expected = {"top.txt", "nothing/below/b.txt"};
    // The top, "nothing" and "below": a match and a descent each.
    const long searches = 3 * 2 + kFailing * c.searchesEach;
    EXPECT_EQ(onOneCpu("**.txt"), expected);
    if (c.searchesEach == 1) {
      EXPECT_EQ(sequentialCalls, searches);
    } else {
      // One CPU has workers too where its reads seem to wait, as a loaded
      // machine makes them seem: a worker's failed search is then made again
      // by the walk.
      EXPECT_GE(sequentialCalls, searches);
      EXPECT_LE(sequentialCalls, 2 * searches);
    }
    EXPECT_EQ(readAhead("**.txt"), expected);
    if (c.searchesEach == 1) {
      EXPECT_EQ(fakeFileSystem().findFirstCalls, searches);
    }
    TearDown();
  }
}

// Gone between its match and its descent: the files that a search found
// before are listed or not, but everything around it is, and the walk ends.
TEST_F(ReadAheadTest, ADirectoryThatVanishesMidwayLeavesTheRestWhole) {
  fakeFileSystem().directories = {{directory("a", 1), directory("gone", 2), directory("z", 3)},
                                  {file("a1"), file("a2")},
                                  {file("g1"), directory("below", 4)},
                                  {file("z1")},
                                  {file("never")}};
  fakeFileSystem().vanishesAfter[2] = 1;
  const std::vector<std::string> rows = readAhead("**");
  std::vector<std::string> others;
  for (const std::string& row : rows) {
    if (row != "gone/g1") {
      others.push_back(row);
    }
  }
  EXPECT_EQ(others, (std::vector<std::string>{"a/a1", "a/a2", "z/z1"}));
}

// A walk whose own searches fail for a lack of descriptors holds the workers
// back and tries once more, each time, so that none of its directories is
// lost. Short of memory, it lets the workers go with what they kept, and
// goes on alone.
TEST_F(ReadAheadTest, TheWalkRetriesWhatFailedForALackOfResources) {
  fakeFileSystem().directories = wide(50, [](int i) { return directory(numbered("d", i), i + 1); });
  for (int d = 1; d <= 50; ++d) {
    fakeFileSystem().directories.push_back({file(numbered("f", d))});
  }
  const std::vector<std::string> expected = onOneCpu("**");
  ASSERT_EQ(expected.size(), 50u);
  for (const auto& [descriptors, memory] : {std::pair{20L, 0L}, {0L, 1L}}) {
    fakeFileSystem().workerError = ERROR_TOO_MANY_OPEN_FILES;
    fakeFileSystem().walkLackOfResources = descriptors;
    fakeFileSystem().walkOutOfMemory = memory;
    EXPECT_EQ(readAhead("**"), expected);
    EXPECT_EQ(fakeFileSystem().walkOutOfMemory, 0);
    EXPECT_EQ(fakeFileSystem().walkLackOfResources, 0);
  }
  // Alone, it ends where one CPU ends: out of memory, not short of rows.
  fakeFileSystem().walkOutOfMemory = 2;
  EXPECT_THROW(readAhead("**"), std::bad_alloc);
}

// Where the walk's try once more after a lack of descriptors runs out of
// memory in turn, the workers still hold theirs: they go, and the search is
// made once again, as one CPU, which holds nothing ahead, would have made it.
TEST_F(ReadAheadTest, TheWalksRetryThatRunsOutOfMemoryLetsTheWorkersGo) {
  fakeFileSystem().directories = wide(50, [](int i) { return directory(numbered("d", i), i + 1); });
  for (int d = 1; d <= 50; ++d) {
    fakeFileSystem().directories.push_back({file(numbered("f", d))});
  }
  const std::vector<std::string> expected = onOneCpu("**");
  // The top's match and descent, then the first directory below, at its
  // first try and at the try once more.
  for (const std::size_t before : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "after " << before << " searches");
    fakeFileSystem().workerError = ERROR_TOO_MANY_OPEN_FILES;
    fakeFileSystem().walkSearches = 0;
    fakeFileSystem().walkFailures = std::vector<DWORD>(before, 0);
    fakeFileSystem().walkFailures.push_back(ERROR_TOO_MANY_OPEN_FILES);
    fakeFileSystem().walkFailures.push_back(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(readAhead("**"), expected);
    EXPECT_GE(fakeFileSystem().walkSearches, before + 2);
  }
}

// With one handle left, as with one descriptor beside the standard streams,
// every link is still looked at and followed, read ahead or not: its
// identity is read once the descent's search is closed, and the walk's retry
// after a worker's failure reads the directory again the same way.
TEST_F(ReadAheadTest, FollowsLinksWithOneHandleLeft) {
  FakeFileSystem& fs = fakeFileSystem();
  fs.directories = wide(40, [](int i) { return directory(numbered("d", i), i + 1); });
  for (int d = 1; d <= 40; ++d) {
    fs.directories.push_back({file(numbered("f", d)), directory("up", 0, kLink)});
    if (d < 40) {
      fs.directories.back().push_back(directory("next", d + 1, kLink));
    }
  }
  const std::vector<std::string> expected = onOneCpu("**");
  ASSERT_EQ(expected.size(), 40u * 41u / 2u);
  fs.handleLimit = 1;
  EXPECT_EQ(onOneCpu("**"), expected);
  for (int run = 0; run < 5; ++run) {
    EXPECT_EQ(readAhead("**"), expected) << "run " << run;
  }
}

// Memory that runs out on a worker only means that the walk makes the calls;
// on the walk itself, the walk ends with every worker joined.
TEST_F(ReadAheadTest, MemoryThatRunsOutOnAWorkerCostsNoRow) {
  fakeFileSystem().directories =
      wide(200, [](int i) { return directory(numbered("d", i), i + 1); });
  for (int d = 1; d <= 200; ++d) {
    fakeFileSystem().directories.push_back({file(numbered("f", d)), file(numbered("g", d))});
  }
  const std::vector<std::string> expected = onOneCpu("**");
  static std::thread::id walk;
  walk = std::this_thread::get_id();
  allocationFails = [] { return std::this_thread::get_id() != walk; };
  const std::vector<std::string> rows = readAhead("**");
  allocationFails = nullptr;
  EXPECT_EQ(rows, expected);

  // Made to run out halfway, for good: once half the rows are in, no
  // allocation on the walk's thread succeeds, the recorder's among them. The
  // walk ends with bad_alloc, its workers joined and its handles closed, and
  // the rows before are those of one CPU.
  static const FileCollector::State* watched;
  static std::size_t half;
  FileCollector::State state;
  watched = &state;
  half = expected.size() / 2;
  fakeFileSystem().cpus = kCpus;
  allocationFails = [] {
    return std::this_thread::get_id() == walk && watched->files.size() >= half;
  };
  bool ranOut = false;
  try {
    FileCollector collector{state};
    FileSearch fileSearch;
    fileSearch.start("**", 0, collector);
  } catch (const std::bad_alloc&) {
    ranOut = true;
  }
  allocationFails = nullptr;
  EXPECT_TRUE(ranOut);
  const std::vector<std::string> rowsBefore = pathsOf(state);
  ASSERT_GE(rowsBefore.size(), half);
  ASSERT_LT(rowsBefore.size(), expected.size());
  EXPECT_TRUE(std::equal(rowsBefore.begin(), rowsBefore.end(), expected.begin()));
}

// A directory of more than all that may be read ahead, that the walk comes
// to first, costs one search more than on one CPU at most: the walk mostly
// begins it itself, and a worker that begins it first either hands its
// match over or, where it was quicker than the walk, gives the directory up
// at its allowance for the walk to read. (The takeover itself is made
// certain by the hold, below.)
TEST_F(ReadAheadTest, TheWalkGoesOnWithTheMatchItWaitsFor) {
  // More than all that may be read ahead, in rows of long names.
  std::vector<FakeEntry> big;
  for (int i = 0; i < 40000; ++i) {
    std::string name = numbered("f", i);
    name.resize(200, 'x');
    big.push_back(file(name, static_cast<std::uint64_t>(i)));
  }
  fakeFileSystem().directories = {{directory("big", 1), file("top")}, big};
  const std::vector<std::string> expected = onOneCpu("**");
  ASSERT_EQ(expected.size(), 40001u);
  EXPECT_EQ(readAhead("**"), expected);
  EXPECT_LE(fakeFileSystem().findFirstCalls, sequentialCalls + 1);
}

// A directory that the walk waits for while a worker reads it is the walk's
// to finish from where the worker was, whatever its size: a worker is held
// partway through "half" until the walk comes to it, right after "before",
// which the walk reads itself. The walk takes the worker's match over, its
// rows come in the order of one CPU, those the worker kept first, and the
// match is made once, rather than read to the worker's allowance and then
// again by the walk. With fewer files than a worker may keep and more, and
// whatever it kept.
TEST_F(ReadAheadTest, TheWalkTakesOverTheMatchOfAWorkerHalfwayThrough) {
  for (const auto& [files, nameLength, after] : {std::tuple{3000, 8, std::size_t{1}},
                                                 {3000, 8, std::size_t{100}},
                                                 {30000, 200, std::size_t{500}}}) {
    SCOPED_TRACE(testing::Message() << files << " files, held after " << after);
    SetUp();
    FakeFileSystem& fs = fakeFileSystem();
    std::vector<FakeEntry> half;
    for (int i = 0; i < files; ++i) {
      std::string name = numbered("h", i);
      name.resize(static_cast<std::size_t>(nameLength), 'x');
      half.push_back(file(name, static_cast<std::uint64_t>(i)));
    }
    fs.directories = {{directory("before", 1), directory("half", 2), directory("after", 3)},
                      {file("b1"), file("b2")},
                      half,
                      {file("a1"), directory("deeper", 4)},
                      {file("d1")}};
    const std::vector<std::string> expected = onOneCpu("**");
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(files) + 4);
    fs.breaksOff[1] = {0, ERROR_NETNAME_DELETED, true};  // "before" is the walk's to read
    fs.hold = {2, after, 1};
    EXPECT_EQ(readAhead("**"), expected);
    EXPECT_TRUE(fs.workerHeld);
    EXPECT_EQ(fs.searchesMoved, 1);
    EXPECT_EQ(fs.heldMatches, 1);
    TearDown();
  }
}

// Where the platform runs short of memory on the walk's thread partway
// through a match that has reported files, the workers go with what they
// hold, and the walk goes on with the same search from where it stopped,
// once more: the rows are those of a clean run, none twice and none lost.
// On one CPU too, where the port's search may have run short for its large
// fetch alone. Where it runs short again, the walk ends, out of memory.
TEST_F(ReadAheadTest, AMatchShortOfMemoryGoesOnOnceMoreFromWhereItStopped) {
  const auto files = [](const char* prefix, int count, std::size_t length) {
    std::vector<FakeEntry> entries;
    for (int i = 0; i < count; ++i) {
      std::string name = numbered(prefix, i);
      name.resize(std::max(name.size(), length), 'x');
      entries.push_back(file(name, static_cast<std::uint64_t>(i)));
    }
    return entries;
  };
  const struct {
    const char* name;
    int directory;  // whose match runs short
    std::size_t after;
    bool topFirst;  // the top's files before its subdirectories
  } cases[] = {
      {"the top, which the walk reads", 0, 1500, true},
      // More than workers may keep: one hands its match over, or gives it
      // back, and the walk goes on with it or reads it again.
      {"a directory below, too large to read ahead", 1, 20000, false},
      {"the same, early, while the workers read its siblings ahead", 1, 50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    FakeFileSystem& fs = fakeFileSystem();
    fs.directories = {c.topFirst ? files("t", 3000, 0) : std::vector<FakeEntry>{}};
    fs.directories.push_back(files("b", c.topFirst ? 10 : 40000, c.topFirst ? 0 : 200));
    fs.directories[0].push_back(directory("big", 1));
    // Read ahead while the walk is in "big", with subdirectories of their
    // own that nobody has begun: what the workers hold when they go.
    constexpr int kSiblings = 500;
    for (int d = 2; d < kSiblings + 2; ++d) {
      fs.directories[0].push_back(directory(numbered("d", d), d));
      fs.directories.push_back(files(numbered("f", d).c_str(), 10, 0));
      fs.directories.back().push_back(directory("e", kSiblings + 2));
      fs.directories.back().push_back(directory("g", kSiblings + 2));
    }
    fs.directories.push_back({file("h")});
    const std::vector<std::string> expected = onOneCpu("**");
    for (const int cpus : {1, kCpus}) {
      for (const long times : {1, 2}) {
        SCOPED_TRACE(testing::Message() << cpus << " CPUs, short " << times << " times");
        fs.cpus = cpus;
        fs.walkNextOutOfMemory = {c.directory, c.after, times};
        if (times == 1) {
          EXPECT_EQ(searchFake("**"), expected);
          EXPECT_EQ(fs.walkNextOutOfMemory.times, 0);
        } else {
          EXPECT_THROW(searchFake("**"), std::bad_alloc);
        }
      }
    }
    TearDown();
  }
}

// Over a share, where every search waits on the network, the walk keeps more
// searches in flight than there are CPUs, on one CPU too, and lists what the
// walk lists alone.
TEST_F(ReadAheadTest, KeepsMoreSearchesInFlightWhereTheyWait) {
  fakeFileSystem().directories =
      wide(400, [](int i) { return directory(numbered("d", i), i + 1); });
  for (int d = 1; d <= 400; ++d) {
    fakeFileSystem().directories.push_back({file(numbered("f", d)), directory("e", 401)});
  }
  fakeFileSystem().directories.push_back({file("g")});
  const std::vector<std::string> expected = onOneCpu("**");
  fakeFileSystem().callDelay = std::chrono::milliseconds(2);
  // More than the walk and a worker for each CPU (none on one): what the
  // tuner's first step gives where the reads wait, not what later steps
  // give, which turn on how fast the walk goes.
  for (const auto& [cpus, untuned] : {std::pair{kCpus, kCpus + 1}, {1, 1}}) {
    SCOPED_TRACE(cpus);
    fakeFileSystem().cpus = cpus;
    fakeFileSystem().mostInFlight = 0;
    EXPECT_EQ(searchFake("**"), expected);
    EXPECT_GT(fakeFileSystem().mostInFlight, untuned);
  }
}

// A chain of single subdirectories whose searches for subdirectories wait:
// the walk comes to each directory while a worker, going down the chain,
// looks for its subdirectory, past its files, waits for it and is woken, and
// every directory is searched as often as on one CPU: the walk reads none of
// them again.
TEST_F(ReadAheadTest, TheWalkWaitsForEachDirectoryOfAChainThatAWorkerReadsDown) {
  constexpr int kLength = 40;
  fakeFileSystem().directories.resize(kLength + 1);
  for (int d = 0; d <= kLength; ++d) {
    auto& entries = fakeFileSystem().directories[static_cast<std::size_t>(d)];
    entries = {file(numbered("f", d))};
    if (d < kLength) {
      entries.push_back(directory(numbered("n", d), d + 1));
    }
  }
  const std::vector<std::string> expected = onOneCpu("**");
  EXPECT_EQ(expected.size(), static_cast<std::size_t>(kLength + 1));
  fakeFileSystem().descentDelay = std::chrono::milliseconds(1);
  EXPECT_EQ(readAhead("**"), expected);
  EXPECT_EQ(fakeFileSystem().findFirstCalls, sequentialCalls);
}

// What the search reports with `cpus` CPUs: the files and what could not be
// read.
FileCollector::State recorded(const char* pattern, int cpus) {
  fakeFileSystem().cpus = cpus;
  FileCollector::State state;
  FileCollector collector{state};
  FileSearch fileSearch;
  fileSearch.start(pattern, 0, collector);
  return state;
}

std::vector<std::string> pathsOf(const FileCollector::State& state) {
  std::vector<std::string> paths;
  for (const RecordedFile& recordedFile : state.files) {
    paths.push_back(recordedFile.path);
  }
  return paths;
}

// Twenty directories of two files around "w" and "x": x holds x1, x2, sub
// (s1), x3 and sub2 (t1), in that order, and its searches fail.
void makeTreeAroundX(FakeFileSystem& fs) {
  fs.directories.assign(25, {});
  for (int i = 0; i < 20; ++i) {
    const int index = i < 10 ? i + 1 : i + 3;
    fs.directories[0].push_back(directory(numbered("d", i), index));
    fs.directories[static_cast<std::size_t>(index)] = {file("f0"), file("f1")};
    if (i == 9) {
      fs.directories[0].push_back(directory("w", 11));
      fs.directories[0].push_back(directory("x", 12));
    }
  }
  fs.directories[0].push_back(file("top.txt"));
  fs.directories[11] = {file("w1")};
  fs.directories[12] = {file("x1"), file("x2"), directory("sub", 23), file("x3"),
                        directory("sub2", 24)};
  fs.directories[23] = {file("s1")};
  fs.directories[24] = {file("t1")};
}

// A directory whose searches fail, at their start or after one entry (the
// match has then reported x1, the descent found sub), with each kind of
// error, on one CPU and on many. The rows are those of a clean run but for
// what the failed searches did not yield; an error is told once, after the
// directory's files and before what is below it; a missing or unreadable
// directory is passed over without a word, and memory that runs out for good
// ends the search.
TEST_F(ReadAheadTest, ASearchThatFailsIsToldOnceAndTheRestIsListed) {
  makeTreeAroundX(fakeFileSystem());
  const std::vector<std::string> clean = onOneCpu("**");
  ASSERT_EQ(clean.size(), 47u);
  enum class Told { kOnce, kNothing, kOutOfMemory };
  const struct {
    DWORD error;
    Told told;
  } kinds[] = {
      {ERROR_NETNAME_DELETED, Told::kOnce},
      {ERROR_UNEXP_NET_ERR, Told::kOnce},
      {ERROR_BAD_NETPATH, Told::kOnce},
      {ERROR_NOT_READY, Told::kOnce},
      {ERROR_IO_DEVICE, Told::kOnce},
      {ERROR_READ_FAULT, Told::kOnce},
      {ERROR_FILE_INVALID, Told::kOnce},
      {ERROR_CRC, Told::kOnce},
      {ERROR_TOO_MANY_OPEN_FILES, Told::kOnce},
      {ERROR_ACCESS_DENIED, Told::kNothing},
      {ERROR_PATH_NOT_FOUND, Told::kNothing},
      {ERROR_NO_MORE_FILES, Told::kNothing},
      {ERROR_NOT_ENOUGH_MEMORY, Told::kOutOfMemory},
  };
  const struct {
    std::size_t after;
    std::vector<std::string> keptOfX;  // the rest of x is missing
    const char* toldAfter;             // the row that the error comes after
  } places[] = {
      {0, {}, "w/w1"},
      {1, {"x/x1", "x/sub/s1"}, "x/x1"},
  };
  for (const auto& place : places) {
    std::vector<std::string> expected;
    for (const std::string& row : clean) {
      if (row.rfind("x/", 0) != 0 ||
          std::find(place.keptOfX.begin(), place.keptOfX.end(), row) != place.keptOfX.end()) {
        expected.push_back(row);
      }
    }
    const auto toldAt = static_cast<std::size_t>(
        std::find(expected.begin(), expected.end(), place.toldAfter) - expected.begin() + 1);
    for (const auto& kind : kinds) {
      for (const int cpus : {1, kCpus}) {
        SCOPED_TRACE(testing::Message() << "error " << kind.error << " after " << place.after
                                        << " on " << cpus << " CPUs");
        SetUp();
        makeTreeAroundX(fakeFileSystem());
        fakeFileSystem().breaksOff[12] = {place.after, kind.error};
        if (kind.told == Told::kOutOfMemory) {
          EXPECT_THROW(recorded("**", cpus), std::bad_alloc);
          TearDown();
          continue;
        }
        const FileCollector::State state = recorded("**", cpus);
        EXPECT_EQ(pathsOf(state), expected);
        if (kind.told == Told::kOnce) {
          EXPECT_EQ(state.failures, (std::vector<RecordedFailure>{{"x/", kind.error, toldAt}}));
        } else {
          EXPECT_TRUE(state.failures.empty());
        }
        TearDown();
      }
    }
  }
}

// A search for subdirectories that fails, at its start or after the first,
// is told once, after the directory's files; the files are all listed, and
// the subdirectories it found before it failed are walked.
TEST_F(ReadAheadTest, ASearchForSubdirectoriesThatFailsIsTold) {
  for (const int cpus : {1, kCpus}) {
    for (const auto& [after, walked] : {std::pair{std::size_t{0}, false}, {std::size_t{1}, true}}) {
      SCOPED_TRACE(testing::Message() << cpus << " CPUs, failing after " << after);
      SetUp();
      makeTreeAroundX(fakeFileSystem());
      const std::vector<std::string> clean = onOneCpu("**");
      fakeFileSystem().breaksOff[12] = {after, ERROR_IO_DEVICE, false, true};
      std::vector<std::string> expected;
      for (const std::string& row : clean) {
        if ((walked || row != "x/sub/s1") && row != "x/sub2/t1") {
          expected.push_back(row);
        }
      }
      const FileCollector::State state = recorded("**", cpus);
      EXPECT_EQ(pathsOf(state), expected);
      const auto toldAt = static_cast<std::size_t>(
          std::find(expected.begin(), expected.end(), "x/x3") - expected.begin() + 1);
      EXPECT_EQ(state.failures, (std::vector<RecordedFailure>{{"x/", ERROR_IO_DEVICE, toldAt}}));
      TearDown();
    }
  }
}

// An error that workers meet and the walk does not costs no row and is not
// told; the pattern's own directory is told as ".".
TEST_F(ReadAheadTest, OnlyTheWalksOwnFailuresAreTold) {
  makeTreeAroundX(fakeFileSystem());
  const std::vector<std::string> clean = onOneCpu("**");
  for (const std::size_t after : {0, 1}) {
    fakeFileSystem().breaksOff[12] = {after, ERROR_NETNAME_DELETED, true};
    const FileCollector::State state = recorded("**", kCpus);
    EXPECT_EQ(pathsOf(state), clean);
    EXPECT_TRUE(state.failures.empty());
  }
  fakeFileSystem().breaksOff = {{0, {0, ERROR_IO_DEVICE}}};
  for (const int cpus : {1, kCpus}) {
    const FileCollector::State state = recorded("**", cpus);
    EXPECT_TRUE(state.files.empty());
    EXPECT_EQ(state.failures, (std::vector<RecordedFailure>{{".", ERROR_IO_DEVICE, 0}}));
  }
}

// Entries whose names the platform could not give (on Windows, names that
// the code page cannot hold, without a short name) are told, each where the
// walk meets it, a directory with its separator, and the rest is listed: on
// one CPU and on many alike, whichever reads the directory first.
TEST_F(ReadAheadTest, EntriesWithoutTheirNamesAreToldWhereTheWalkMeetsThem) {
  fakeFileSystem().directories = {
      {file("a.txt"), file("?.txt"), directory("d", 1), directory("?x", 2), file("z.txt")},
      {file("d1"), file("d?"), directory("deeper", 3)},
      {file("never")},
      {file("d2")},
  };
  const std::vector<std::string> files = {"a.txt", "z.txt", "d/d1", "d/deeper/d2"};
  const std::vector<RecordedFailure> told = {
      {"?.txt", ERROR_NO_UNICODE_TRANSLATION, 1},
      {"?x/", ERROR_NO_UNICODE_TRANSLATION, 2},
      {"d/d?", ERROR_NO_UNICODE_TRANSLATION, 3},
  };
  for (const int cpus : {1, kCpus}) {
    SCOPED_TRACE(testing::Message() << cpus << " CPUs");
    const FileCollector::State state = recorded("**", cpus);
    EXPECT_EQ(pathsOf(state), files);
    EXPECT_EQ(state.failures, told);
  }
}

// A descent that ran short of descriptors is made again, with the workers
// held back, and an entry without its name that it met is told once.
TEST_F(ReadAheadTest, AnEntryWithoutItsNameIsToldOnceWhereTheDescentIsMadeAgain) {
  for (const int cpus : {1, kCpus}) {
    SCOPED_TRACE(testing::Message() << cpus << " CPUs");
    SetUp();
    fakeFileSystem().directories = {
        {directory("?x", 1), directory("a", 2), file("f.txt")},
        {file("never")},
        {file("a1")},
    };
    fakeFileSystem().breaksOff[0] = {2, ERROR_TOO_MANY_OPEN_FILES};
    const FileCollector::State state = recorded("**", cpus);
    std::size_t toldOfX = 0;
    for (const RecordedFailure& failure : state.failures) {
      toldOfX += failure.path == "?x/" ? 1 : 0;
    }
    EXPECT_EQ(toldOfX, 1U);
    TearDown();
  }
}

}  // namespace
