// What the walk measures for its tuning (walk_tuning.h), window after
// window: the directories it visits, those a worker had read for it, and the
// wall and CPU time of the reads, the workers' or, while none may read, its
// own thread's.
#ifndef DIRPEEK_SEARCH_TUNING_METER_H_
#define DIRPEEK_SEARCH_TUNING_METER_H_

#include <atomic>
#include <chrono>

#include "search/walk_tuning.h"

struct TuningMeter {
  // The walk's own.
  std::chrono::steady_clock::time_point windowStart;
  TuningWindow window;
  long long windowCpu = 0;  // the walk thread's CPU time when the window began
  // What the workers' reads took, in wall and CPU time, since the window
  // began.
  std::atomic<long long> readingNanoseconds{0};
  std::atomic<long long> computingNanoseconds{0};
  // How the workers' reads since the window began ended.
  std::atomic<long> readsKept{0};
  std::atomic<long> readsGivenBack{0};
};

// The walk begins the first window.
void startMeter(TuningMeter& meter);

// A worker's run of reads, one after another, took `wall` and `cpu`
// nanoseconds: `kept` of them ended with an answer kept, `givenBack` with
// one given back.
void addReads(TuningMeter& meter, long long wall, long long cpu, long kept, long givenBack);

// The walk counts a directory it visited, `answered` when a worker had read
// it. True when that ends a window, for `tuning` to decide on: `ended` then
// holds what it measured (the walk's own reads where `walkAlone`), and the
// next window begins.
bool countVisit(TuningMeter& meter, const Tuning& tuning, bool answered, bool walkAlone,
                TuningWindow* ended);

#endif  // DIRPEEK_SEARCH_TUNING_METER_H_
