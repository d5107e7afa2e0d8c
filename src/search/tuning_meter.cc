#include "search/tuning_meter.h"

#include "search/worker_thread.h"

void startMeter(TuningMeter& meter) {
  meter.window = TuningWindow{};
  meter.windowStart = std::chrono::steady_clock::now();
  meter.windowCpu = threadCpuNanoseconds();
}

void addReads(TuningMeter& meter, long long wall, long long cpu, long kept, long givenBack) {
  meter.computingNanoseconds.fetch_add(cpu, std::memory_order_relaxed);
  meter.readingNanoseconds.fetch_add(wall, std::memory_order_relaxed);
  if (kept != 0) {
    meter.readsKept.fetch_add(kept, std::memory_order_relaxed);
  }
  if (givenBack != 0) {
    meter.readsGivenBack.fetch_add(givenBack, std::memory_order_relaxed);
  }
}

bool countVisit(TuningMeter& meter, const Tuning& tuning, bool answered, bool walkAlone,
                TuningWindow* ended) {
  TuningWindow& window = meter.window;
  ++window.visits;
  window.answered += answered ? 1 : 0;
  if (!walkAlone) {
    window.readsKept = meter.readsKept.load(std::memory_order_relaxed);
    window.readsGivenBack = meter.readsGivenBack.load(std::memory_order_relaxed);
  }
  // The clock is read every 16 visits, so that counting costs the loop
  // nothing measurable; what the workers' reads show is looked at on every
  // one.
  const bool timed = (window.visits & 15) == 0;
  auto now = meter.windowStart;
  if (timed) {
    now = std::chrono::steady_clock::now();
    window.seconds = std::chrono::duration<double>(now - meter.windowStart).count();
  }
  if (!windowEnds(tuning, window)) {
    return false;
  }
  if (!timed) {
    now = std::chrono::steady_clock::now();
    window.seconds = std::chrono::duration<double>(now - meter.windowStart).count();
  }
  const long long cpu = threadCpuNanoseconds();
  if (walkAlone) {
    // Its own thread tells whether its reads wait.
    window.readingNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - meter.windowStart).count();
    window.computingNanoseconds = cpu - meter.windowCpu;
    meter.readingNanoseconds.store(0, std::memory_order_relaxed);
    meter.computingNanoseconds.store(0, std::memory_order_relaxed);
  } else {
    window.readsKept = meter.readsKept.exchange(0, std::memory_order_relaxed);
    window.readsGivenBack = meter.readsGivenBack.exchange(0, std::memory_order_relaxed);
    window.readingNanoseconds = meter.readingNanoseconds.exchange(0, std::memory_order_relaxed);
    window.computingNanoseconds = meter.computingNanoseconds.exchange(0, std::memory_order_relaxed);
  }
  meter.readsKept.store(0, std::memory_order_relaxed);
  meter.readsGivenBack.store(0, std::memory_order_relaxed);
  *ended = window;
  window = TuningWindow{};
  meter.windowStart = now;
  meter.windowCpu = cpu;
  return true;
}
