// How many workers may read ahead of the walk: a rule from what the walk
// measured over a window of its time to how many may read in the next one.
// The rule measures nothing itself; the walk gives it each window.
//
// Where the reads compute, one worker a CPU pays, and none on one CPU. Where
// they spend most of their time off the CPU, more in flight may pay: a share
// or a cold disk answers several at once. But reads that contend, for the
// kernel's locks or for the walk's own, are off the CPU too, and for them
// more in flight only costs. So the rule tries more and keeps them only
// while the walk visits clearly more directories a window for it: a try that
// did not pay is undone and not made again for a while, a while that doubles
// with each try that fails. Workers whose reads the walk does not take
// (it reads those directories itself, or they gave them back) do not pay
// whatever they cost: then none may read, for a while.
#ifndef DIRPEEK_SEARCH_WALK_TUNING_H_
#define DIRPEEK_SEARCH_WALK_TUNING_H_

#include <chrono>

// The window the walk measures before the rule decides.
inline constexpr std::chrono::milliseconds kTuningWindow{10};

// What the walk measured since its last window ended.
struct TuningWindow {
  double seconds = 0;  // how long it has lasted
  long visits = 0;     // directories the walk visited
  long answered = 0;   // of those, the ones a worker had read for it
  // The workers' reads that ended with an answer kept (whole or handed
  // over to the walk), and those they gave back for the walk to read.
  long readsKept = 0;
  long readsGivenBack = 0;
  // The reads measured: the workers' where any may read, the walk's own
  // otherwise. Their time in all, and the CPU time they used.
  long long readingNanoseconds = 0;
  long long computingNanoseconds = 0;
};

// What the rule remembers from window to window. Only the walk changes it.
struct Tuning {
  int perCpu = 0;  // how many may read where the reads compute
  int most = 0;    // how many may read at all
  // How many may read now, as the walk made it: the one count, which the
  // walk changes under the workers' lock and they read there
  // (walk_workers.h).
  int active = 0;
  double lastRate = 0;  // directories a second in the last window
  int lastChange = 0;   // +1 more, -1 fewer, 0 the same
  int before = 0;       // how many might read before the last change
  int windowsHeld = 0;  // windows left before the next try
  int nextHold = 1;     // windows to hold after the next try that fails
};

// The rule for `cpus` CPUs, with room for `most` workers: one a CPU may read
// at first, none on one CPU.
Tuning startTuning(int cpus, int most);

// The threads the walk may use. Of `counted` CPUs the process may run on,
// how many the walk reads ahead for: at least one, and up to 32.
int cpusToReadAheadFor(int counted);
// How many workers a walk on `cpus` CPUs makes room for: as many as may pay
// where the reads wait.
int mostWorkers(int cpus);
// How many threads examine the entries of a huge directory that the walk
// reads itself, on `cpus` CPUs: one a CPU, up to 16 (a worker's own reads,
// one thread).
int walkExaminers(int cpus);

// Whether `window` is long enough for the rule to decide: a whole window,
// or enough of the workers' reads given back that they clearly did not pay.
// The walk's visits are judged at the window's end: the walk reads its first
// way down itself.
bool windowEnds(const Tuning& tuning, const TuningWindow& window);

// How many workers may read in the next window, from `window`, once it
// ends; remembers what it needs in `tuning`. The walk then sets
// `tuning.active` to as many as it could make read.
int decide(Tuning& tuning, const TuningWindow& window);

#endif  // DIRPEEK_SEARCH_WALK_TUNING_H_
