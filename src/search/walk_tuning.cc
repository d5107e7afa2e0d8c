#include "search/walk_tuning.h"

#include <algorithm>

namespace {

constexpr int kMostCpus = 32;
constexpr int kMostExaminers = 16;

// Where the reads wait, up to this many workers a CPU, at least kFewestMost
// whatever the CPUs (on one CPU, too, reads that wait then overlap), and up
// to kMost.
constexpr int kWorkersPerCpu = 4;
constexpr int kFewestMost = 32;
constexpr int kMost = 64;
// The workers' answers pay when the walk takes at least one in
// kPaidOneIn of the directories it visits, and the workers keep at least one
// in kPaidOneIn of those they read; each is judged over kJudged at least.
constexpr long kPaidOneIn = 8;
constexpr long kJudged = 16;
// A change pays when the rate rises by kClearly; it costs when the rate
// falls by as much.
constexpr double kClearly = 0.05;
// The longest hold after tries that failed, in windows.
constexpr int kLongestHold = 64;

// Whether the window shows that the workers do not pay: the walk visits
// directories it reads itself, or the workers give back what they read (the
// walk reads it again).
bool walkReadsItself(const TuningWindow& window) {
  return window.visits >= kJudged && window.answered * kPaidOneIn < window.visits;
}
bool workersGiveBack(const TuningWindow& window) {
  const long reads = window.readsKept + window.readsGivenBack;
  return reads >= kJudged && window.readsKept * kPaidOneIn < reads;
}
bool workersDoNotPay(const TuningWindow& window) {
  return walkReadsItself(window) || workersGiveBack(window);
}

// No try for a while, twice as long as the last time.
void hold(Tuning& tuning) {
  tuning.windowsHeld = tuning.nextHold;
  tuning.nextHold = std::min(tuning.nextHold * 2, kLongestHold);
}

int more(int active) {
  return active + std::max(1, (active + 1) / 2);
}

int fewer(int active) {
  return active - (active + 2) / 3;
}

// Where the reads spend most of their time off the CPU. Sets the direction
// of the change it makes, for the next window to judge; an undone change is
// not judged again.
int whereTheyWait(Tuning& tuning, double rate) {
  const int active = tuning.active;
  const bool rose = rate > tuning.lastRate * (1 + kClearly);
  const bool fell = rate < tuning.lastRate * (1 - kClearly);
  const int last = tuning.lastChange;
  tuning.lastChange = 0;
  if (last > 0) {
    if (rose) {
      tuning.nextHold = 1;
      tuning.lastChange = 1;
      return more(active);
    }
    hold(tuning);  // more did not pay: they contend, or the device is busy
    return tuning.before;
  }
  if (last < 0) {
    if (rose) {
      tuning.lastChange = -1;
      return fewer(active);
    }
    hold(tuning);
    return fell ? tuning.before : active;
  }
  if (tuning.windowsHeld > 0) {
    --tuning.windowsHeld;
    return active;
  }
  tuning.lastChange = 1;
  return more(active);
}

// Where the reads compute: one a CPU, none on one.
int whereTheyCompute(Tuning& tuning) {
  const int active = tuning.active;
  if (active > tuning.perCpu) {
    tuning.lastChange = -1;
    return std::max(tuning.perCpu, fewer(active));
  }
  tuning.lastChange = 0;
  if (tuning.windowsHeld > 0) {
    --tuning.windowsHeld;
    return active;
  }
  if (active < tuning.perCpu) {
    tuning.lastChange = 1;  // after a rest, the workers are tried again
  }
  return tuning.perCpu;
}

}  // namespace

int cpusToReadAheadFor(int counted) {
  return std::clamp(counted, 1, kMostCpus);
}

int walkExaminers(int cpus) {
  return std::min(cpus, kMostExaminers);
}

int mostWorkers(int cpus) {
  return std::clamp(cpus * kWorkersPerCpu, kFewestMost, kMost);
}

Tuning startTuning(int cpus, int most) {
  Tuning tuning;
  tuning.most = most;
  tuning.perCpu = std::min(cpus > 1 ? cpus : 0, most);
  tuning.active = tuning.perCpu;
  tuning.before = tuning.perCpu;
  return tuning;
}

bool windowEnds(const Tuning& tuning, const TuningWindow& window) {
  if (window.seconds >= std::chrono::duration<double>(kTuningWindow).count()) {
    return true;
  }
  // The walk's own visits tell only over a whole window: it reads the first
  // directories of its way down itself, whoever may read ahead, before any
  // worker can be ahead of it there.
  return tuning.active > 0 && workersGiveBack(window);
}

int decide(Tuning& tuning, const TuningWindow& window) {
  const double rate = window.seconds > 0 ? static_cast<double>(window.visits) / window.seconds : 0;
  const int active = tuning.active;
  int wanted = 0;
  if (active > 0 && workersDoNotPay(window)) {
    // The walk reads what it visits itself: the workers only cost.
    hold(tuning);
    tuning.lastChange = 0;
  } else {
    const bool waiting = window.readingNanoseconds > 0 &&
                         window.computingNanoseconds * 2 < window.readingNanoseconds;
    wanted = waiting ? whereTheyWait(tuning, rate) : whereTheyCompute(tuning);
    wanted = std::min(wanted, tuning.most);
    if (wanted == active) {
      tuning.lastChange = 0;
    }
  }
  tuning.lastRate = rate;
  if (wanted != active) {
    tuning.before = active;
  }
  return wanted;
}
