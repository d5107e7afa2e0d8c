#include <pthread.h>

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
  pthread_attr_t attributes;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kWorkerStackSize) == 0 &&
              pthread_create(thread, &attributes, begin, start) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    delete start;
  }
  return started;
}

void joinWorker(WorkerThread thread) {
  pthread_join(thread, nullptr);
}
