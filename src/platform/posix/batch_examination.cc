#include "platform/posix/batch_examination.h"

#include <algorithm>

namespace {

// Examinations a thread takes at a time, and the fewest a helper is started
// for.
constexpr std::size_t kRun = 64;
constexpr std::size_t kLeastForAHelper = 256;

}  // namespace

void examineRuns(const ExaminationJob& job, std::atomic<std::size_t>& next) {
  std::vector<Examination>& examinations = *job.examinations;
  Listing& listing = *job.listing;
  for (;;) {
    const std::size_t first = next.fetch_add(kRun, std::memory_order_relaxed);
    if (first >= examinations.size()) {
      return;
    }
    const std::size_t end = std::min(first + kRun, examinations.size());
    for (std::size_t i = first; i < end; ++i) {
      Examination& examination = examinations[i];
      ListedEntry& entry = listing.entries[examination.entry];
      examination.yielded = examineEntry(job.fd, listing.nameOf(entry), examination.type,
                                         job.directoriesOnly, &entry, &examination.error);
    }
  }
}

void examineOnCaller(const ExaminationJob& job) {
  std::atomic<std::size_t> next{0};
  examineRuns(job, next);
}

void beginExamination(Examiners* examiners, const ExaminationJob& job) {
  examiners->job = job;
  examiners->next.store(0, std::memory_order_relaxed);
  const std::size_t wanted = std::min(static_cast<std::size_t>(examiners->allowed),
                                      1 + job.examinations->size() / kLeastForAHelper);
  while (static_cast<std::size_t>(examiners->started) + 1 < wanted && startExaminer(examiners)) {
  }
  if (examiners->started == 0) {
    return;
  }
  examiners->joined.store(0, std::memory_order_release);  // open
  examiners->batch.fetch_add(1, std::memory_order_release);
  examiners->batch.notify_all();
}

void finishExamination(Examiners* examiners) {
  examineRuns(examiners->job, examiners->next);
  if (examiners->started == 0) {
    return;
  }
  unsigned joined =
      examiners->joined.fetch_or(Examiners::kClosed, std::memory_order_acq_rel) | Examiners::kClosed;
  while (joined != Examiners::kClosed) {
    examiners->joined.wait(joined, std::memory_order_acquire);
    joined = examiners->joined.load(std::memory_order_acquire);
  }
}
