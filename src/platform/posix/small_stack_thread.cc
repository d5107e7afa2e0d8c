// The port's threads with small stacks, PortStartThread and PortJoinThread
// (platform/win32.h): the walk's workers and a large fetch's examining
// helpers.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/win32.h"

bool PortStartThread(PortThread* thread, void* (*run)(void*), void* argument) {
  // The stack is mapped here rather than by the thread library, which would
  // keep it for threads to come once this one has ended.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = kPortThreadStackSize + page;
  void* const stack =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    return false;
  }
  pthread_attr_t attributes;
  bool started = false;
  // Stacks grow down: the guard page is the lowest.
  if (mprotect(stack, page, PROT_NONE) == 0 && pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page,
                                    kPortThreadStackSize) == 0 &&
              pthread_create(&thread->id, &attributes, run, argument) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    munmap(stack, bytes);
    return false;
  }
  thread->stack = stack;
  thread->stackBytes = bytes;
  return true;
}

void PortJoinThread(const PortThread& thread) {
  pthread_join(thread.id, nullptr);
  munmap(thread.stack, thread.stackBytes);
}
