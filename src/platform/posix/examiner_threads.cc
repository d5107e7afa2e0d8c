// The helpers that examine a search's batches with its caller: their start,
// their life between batches, and their end.
#include <pthread.h>

#include "platform/posix/batch_examination.h"

namespace {

// A helper's life: each batch handed over, until it is let go.
void* help(void* argument) {
  Examiners::Helper& helper = *static_cast<Examiners::Helper*>(argument);
  Examiners& examiners = *helper.examiners;
#ifdef __linux__
  pthread_setname_np(pthread_self(), kExaminerName);
#endif
  for (;;) {
    examiners.batch.wait(helper.seen, std::memory_order_acquire);
    helper.seen = examiners.batch.load(std::memory_order_acquire);
    if (examiners.closing.load(std::memory_order_acquire)) {
      return nullptr;
    }
    unsigned joined = examiners.joined.load(std::memory_order_acquire);
    while ((joined & Examiners::kClosed) == 0) {
      if (examiners.joined.compare_exchange_weak(joined, joined + 1, std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
        examineRuns(examiners.job, examiners.next);
        if (examiners.joined.fetch_sub(1, std::memory_order_acq_rel) == (Examiners::kClosed | 1)) {
          examiners.joined.notify_one();
        }
        break;
      }
    }
  }
}

}  // namespace

bool startExaminer(Examiners* examiners) {
  Examiners::Helper& helper = examiners->helpers[examiners->started];
  helper.examiners = examiners;
  helper.seen = examiners->batch.load(std::memory_order_relaxed);  // the caller's own
  if (!PortStartThread(&helper.thread, help, &helper)) {
    return false;
  }
  ++examiners->started;
  return true;
}

void letExaminersGo(Examiners* examiners) {
  if (examiners->started == 0) {
    return;
  }
  examiners->closing.store(true, std::memory_order_release);
  examiners->batch.fetch_add(1, std::memory_order_release);
  examiners->batch.notify_all();
  for (int i = 0; i < examiners->started; ++i) {
    PortJoinThread(examiners->helpers[i].thread);
  }
  examiners->started = 0;
  examiners->closing.store(false, std::memory_order_relaxed);
}

Examiners::~Examiners() {
  letExaminersGo(this);
}
