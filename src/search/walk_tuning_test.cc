// The tuning's decisions on recorded windows: a tree whose reads behave in a
// known way as more of them are in flight, window after window, and the
// number of workers the tuning lets read in each.
#include "search/walk_tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// How the reads of a tree behave with `active` workers reading: the
// directories a second the walk visits, whether the reads spend most of their
// time off the CPU, and the share of the visits the workers answered.
struct Behaviour {
  double rate;
  bool waiting;
  double answered = 1;
};

constexpr double kSeconds = 0.010;

TuningWindow recorded(int active, const Behaviour& behaviour) {
  TuningWindow window;
  window.seconds = kSeconds;
  window.visits = static_cast<long>(behaviour.rate * kSeconds);
  window.answered = static_cast<long>(static_cast<double>(window.visits) * behaviour.answered);
  // The workers' reads, or the walk's own where none may read.
  window.readingNanoseconds = std::max(active, 1) * 10'000'000LL;
  window.computingNanoseconds = window.readingNanoseconds / (behaviour.waiting ? 10 : 1);
  return window;
}

// The workers that may read in each of `windows` windows, the first as the
// tuning starts, on `cpus` CPUs with room for `most` workers.
std::vector<int> tuned(int cpus, int most, int windows, const std::function<Behaviour(int)>& tree) {
  Tuning tuning = startTuning(cpus, most);
  std::vector<int> active;
  for (int i = 0; i < windows; ++i) {
    active.push_back(tuning.active);
    const TuningWindow window = recorded(tuning.active, tree(tuning.active));
    EXPECT_TRUE(windowEnds(tuning, window));
    tuning.active = decide(tuning, window);
  }
  return active;
}

int most(const std::vector<int>& active) {
  return *std::max_element(active.begin(), active.end());
}

long windowsAbove(const std::vector<int>& active, int count) {
  return std::count_if(active.begin(), active.end(), [count](int a) { return a > count; });
}

TEST(WalkTuning, RoomForWorkersGrowsWithTheCpusWithinBounds) {
  for (const auto& [cpus, room] : {std::pair{1, 32}, {8, 32}, {15, 60}, {32, 64}}) {
    EXPECT_EQ(mostWorkers(cpus), room) << cpus << " CPUs";
  }
}

// A share answers many searches at once: the more in flight, the faster,
// until there is room for no more.
TEST(WalkTuning, ASharesReadsGetAsManyWorkersAsThereIsRoomFor) {
  for (const int cpus : {1, 4, 15}) {
    SCOPED_TRACE(cpus);
    const std::vector<int> active = tuned(cpus, 60, 20, [](int n) {
      return Behaviour{1000.0 * (n + 1), true};
    });
    EXPECT_EQ(active.back(), 60);
    EXPECT_TRUE(std::is_sorted(active.begin(), active.end()));
  }
}

// A busy disk pays up to some reads in flight, and less for more: the
// tuning stays near what pays best and tries more again only now and then.
TEST(WalkTuning, ABusyDiskKeepsTheReadsThatPay) {
  const auto disk = [](int n) { return Behaviour{n <= 23 ? 1000.0 * n : 23000.0 - 500 * n, true}; };
  const std::vector<int> active = tuned(15, 60, 60, disk);
  EXPECT_EQ(most(active), 35);
  EXPECT_TRUE(active.back() == 23 || active.back() == 35) << active.back();
  EXPECT_LE(windowsAbove(active, 23), 6);
}

// Reads that contend for a lock are off the CPU as reads that wait on a
// device are, but more of them in flight visit no more directories: the
// tuning does not keep more, and tries them ever more rarely.
TEST(WalkTuning, ReadsThatContendGetNoMoreWorkers) {
  for (const int cpus : {1, 2, 15}) {
    SCOPED_TRACE(cpus);
    const std::vector<int> active = tuned(cpus, 60, 100, [](int) { return Behaviour{5000, true}; });
    const int first = std::max(active.front(), 1);
    EXPECT_LE(most(active), first + std::max(1, (first + 1) / 2));
    EXPECT_LE(windowsAbove(active, first), 7);
  }
}

// Where the reads compute, one worker a CPU and none on one CPU, whatever
// more would give; after reads that waited, back down to that.
TEST(WalkTuning, ReadsThatComputeGetOneWorkerACpu) {
  for (const auto& [cpus, perCpu] : {std::pair{1, 0}, {2, 2}, {15, 15}}) {
    SCOPED_TRACE(cpus);
    EXPECT_EQ(most(tuned(cpus, 60, 20,
                         [](int n) {
                           return Behaviour{1000.0 * (n + 1), false};
                         })),
              perCpu);
    // The reads wait for a while, then compute.
    int windows = 0;
    const std::vector<int> active = tuned(cpus, 60, 30, [&windows](int n) {
      return Behaviour{1000.0 * (n + 1), ++windows <= 10};
    });
    EXPECT_GT(most(active), perCpu);
    EXPECT_GE(*std::min_element(active.begin() + 10, active.end()), perCpu);
    EXPECT_EQ(active.back(), perCpu);
  }
}

// Workers whose reads the walk reads again itself (they failed) cost and do
// not pay: none reads, judged from the walk's visits once a whole window has
// passed (the walk reads its first way down itself, before any worker can be
// ahead of it there), or from the workers' reads before, and they are tried
// again ever more rarely.
TEST(WalkTuning, WorkersWhoseReadsTheWalkDoesNotTakeStop) {
  Tuning tuning = startTuning(15, 60);
  TuningWindow early = recorded(15, Behaviour{5000, false, 0});
  early.seconds = kSeconds / 10;
  early.visits = 16;
  early.answered = 1;
  EXPECT_FALSE(windowEnds(tuning, early));
  TuningWindow whole = early;
  whole.seconds = kSeconds;
  ASSERT_TRUE(windowEnds(tuning, whole));
  EXPECT_EQ(decide(tuning, whole), 0);
  whole.answered = 2;
  tuning = startTuning(15, 60);
  ASSERT_TRUE(windowEnds(tuning, whole));
  EXPECT_EQ(decide(tuning, whole), 15);
  // Before the walk has visited as many, what the workers read and gave
  // back tells the same.
  TuningWindow givenBack = early;
  givenBack.visits = 1;
  givenBack.answered = 0;
  givenBack.readsGivenBack = 15;
  givenBack.readsKept = 1;
  tuning = startTuning(15, 60);
  ASSERT_TRUE(windowEnds(tuning, givenBack));
  EXPECT_EQ(decide(tuning, givenBack), 0);
  givenBack.readsGivenBack = 14;
  givenBack.readsKept = 2;
  EXPECT_FALSE(windowEnds(startTuning(15, 60), givenBack));

  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting);
    const std::vector<int> active = tuned(15, 60, 100, [waiting](int n) {
      return Behaviour{n == 0 ? 5000.0 : 2000.0, waiting, 0};
    });
    EXPECT_LE(std::count_if(active.begin(), active.end(), [](int a) { return a > 0; }), 8);
    EXPECT_GE(std::count(active.end() - 40, active.end(), 0), 38);
  }
}

}  // namespace
