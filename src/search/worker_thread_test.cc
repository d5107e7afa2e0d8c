// The workers' threads on Windows reserve the stack that Windows gives its
// own threads.
#include "search/worker_thread.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(WorkerThreads, ReserveTheStackWindowsGivesItsOwnThreads) {
  struct Limits {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
  } limits;
  WorkerThread thread;
  ASSERT_TRUE(startWorker(
      &thread,
      [](void* seen) {
        auto* at = static_cast<Limits*>(seen);
        GetCurrentThreadStackLimits(&at->low, &at->high);
      },
      &limits));
  joinWorker(thread);
  EXPECT_GE(limits.high - limits.low, ULONG_PTR{1024 * 1024});
}
