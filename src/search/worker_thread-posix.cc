#include <time.h>

#include <new>

#include "search/worker_thread.h"

namespace {

struct Start {
  void (*run)(void*);
  void* argument;
};

void* begin(void* start) {
  const Start what = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  what.run(what.argument);
  return nullptr;
}

}  // namespace

bool startWorker(WorkerThread* thread, void (*run)(void*), void* argument) {
  auto* start = new (std::nothrow) Start{run, argument};
  if (start == nullptr) {
    return false;
  }
  if (!PortStartThread(thread, begin, start)) {
    delete start;
    return false;
  }
  return true;
}

void joinWorker(const WorkerThread& thread) {
  PortJoinThread(thread);
}

long long threadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
