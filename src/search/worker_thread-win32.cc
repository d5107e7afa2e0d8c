#include <process.h>
#include <windows.h>

#include <cstdint>
#include <new>

#include "search/worker_thread.h"

namespace {

struct Start {
  void (*run)(void*);
  void* argument;
};

unsigned __stdcall begin(void* start) {
  const Start what = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  what.run(what.argument);
  return 0;
}

}  // namespace

bool startWorker(WorkerThread* thread, void (*run)(void*), void* argument) {
  auto* start = new (std::nothrow) Start{run, argument};
  if (start == nullptr) {
    return false;
  }
  // Through the C runtime, which the worker uses. The size reserves the
  // stack's address space; it is committed as it is used.
  const std::uintptr_t handle = _beginthreadex(nullptr, kWorkerStackSize, begin, start,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  *thread = reinterpret_cast<HANDLE>(handle);
  if (handle == 0) {
    delete start;
    return false;
  }
  return true;
}

void joinWorker(const WorkerThread& thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

long long threadCpuNanoseconds() {
  // In 100-nanosecond intervals, kernel and user time apart; counted at the
  // scheduler's ticks, which a sum over many reads evens out.
  FILETIME creation, exit, kernel, user;
  if (GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user) == 0) {
    return 0;
  }
  const auto ticks = [](const FILETIME& time) {
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) * 100;
}
