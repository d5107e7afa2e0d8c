#include "search/tuning_meter.h"

#include "search/worker_thread.h"

void startMeter(TuningMeter& meter) {
  meter.window = TuningWindow{};
  meter.windowStart = std::chrono::steady_clock::now();
  meter.windowCpu = threadCpuNanoseconds();
}

void addRead(TuningMeter& meter, long long wall, long long cpu) {
  meter.computingNanoseconds.fetch_add(cpu, std::memory_order_relaxed);
  meter.readingNanoseconds.fetch_add(wall, std::memory_order_relaxed);
}

bool countVisit(TuningMeter& meter, const Tuning& tuning, bool answered, bool walkAlone,
                TuningWindow* ended) {
  TuningWindow& window = meter.window;
  ++window.visits;
  window.answered += answered ? 1 : 0;
  // The clock is read every 16 visits, so that counting costs the loop
  // nothing measurable.
  if ((window.visits & 15) != 0) {
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  window.seconds = std::chrono::duration<double>(now - meter.windowStart).count();
  if (!windowEnds(tuning, window)) {
    return false;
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
    window.readingNanoseconds = meter.readingNanoseconds.exchange(0, std::memory_order_relaxed);
    window.computingNanoseconds = meter.computingNanoseconds.exchange(0, std::memory_order_relaxed);
  }
  *ended = window;
  window = TuningWindow{};
  meter.windowStart = now;
  meter.windowCpu = cpu;
  return true;
}
