#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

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
  // The stack is mapped here rather than by the thread library, which would
  // keep it for threads to come once this one has ended.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = kWorkerStackSize + page;
  void* const stack =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    return false;
  }
  auto* start = new (std::nothrow) Start{run, argument};
  pthread_attr_t attributes;
  bool started = false;
  // Stacks grow down: the guard page is the lowest.
  if (start != nullptr && mprotect(stack, page, PROT_NONE) == 0 &&
      pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page,
                                    kWorkerStackSize) == 0 &&
              pthread_create(&thread->id, &attributes, begin, start) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    delete start;
    munmap(stack, bytes);
    return false;
  }
  thread->stack = stack;
  thread->stackBytes = bytes;
  return true;
}

void joinWorker(const WorkerThread& thread) {
  pthread_join(thread.id, nullptr);
  munmap(thread.stack, thread.stackBytes);
}

long long threadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
