// The examination of a batch of a directory's entries (entry_examination.h
// says what each is told), on the calling thread alone or on as many threads
// as the search allows: the threads take runs of the batch's examinations in
// turn, from one counter, until none are left.
//
// The threads that help the caller are a search's own (examiner_threads.cc):
// started as its batches first need them, each on a small stack
// (PortStartThread), parked between the batches, and let go when the search
// ends, gives way or is closed. They examine only inside a call that
// examines a batch; one that the system wakes late finds the batch closed
// and waits again, touching nothing of the search but its own flags.
#ifndef DIRPEEK_PLATFORM_POSIX_BATCH_EXAMINATION_H_
#define DIRPEEK_PLATFORM_POSIX_BATCH_EXAMINATION_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/posix/entry_examination.h"
#include "platform/win32.h"

// An entry of a listing that fstatat is to tell about.
struct Examination {
  std::uint32_t entry;  // its index in the listing
  unsigned char type;   // d_type
  bool yielded;         // false once the examination says the search does not yield it
  DWORD error;          // why it could not be examined, to fail the read with (0: none)
};

// The examinations of one batch: of the entries of `listing` named by
// `examinations`, relative to the directory open as `fd`.
struct ExaminationJob {
  int fd = -1;
  bool directoriesOnly = false;
  Listing* listing = nullptr;
  std::vector<Examination>* examinations = nullptr;
};

// The name each helper goes by, where threads have names.
inline constexpr char kExaminerName[] = "dirpeek-examine";

// The threads that examine one search's batches with its caller.
struct Examiners {
  static constexpr int kMost = 16;

  struct Helper {
    PortThread thread;
    Examiners* examiners;
    unsigned seen;  // the last batch it was woken for
  };

  int allowed = 1;  // threads that may examine, the caller's included
  int started = 0;  // helpers running, the first of `helpers`
  Helper helpers[kMost - 1];
  // The helpers wait on `batch` for the next batch, or the end (`closing`).
  // A helper takes part in the batch being examined only while the caller
  // has not closed it (kClosed in `joined`, beside the count of those that
  // took part); the caller, once through with its share, closes it and waits
  // for those alone. No lock: a helper that the system holds back keeps
  // none waiting, and one that comes late stays out.
  static constexpr unsigned kClosed = 1u << 31;
  std::atomic<unsigned> batch{0};
  std::atomic<unsigned> joined{kClosed};
  std::atomic<bool> closing{false};  // set before `batch` moves on for the end
  ExaminationJob job;    // written before a batch is opened
  std::atomic<std::size_t> next{0};

  Examiners() = default;
  Examiners(const Examiners&) = delete;
  Examiners& operator=(const Examiners&) = delete;
  ~Examiners();  // lets the helpers go
};

// Takes runs of `job`'s examinations from `next` and makes them, until none
// are left: one thread's share of a batch.
void examineRuns(const ExaminationJob& job, std::atomic<std::size_t>& next);

// Examines every one of `job`'s examinations on the calling thread.
void examineOnCaller(const ExaminationJob& job);

// Hands `job`'s examinations to the helpers that their number pays for, up to
// `examiners->allowed` threads with the caller, starting those not yet
// started (where none can start, the caller examines alone), and returns at
// once, so that the caller may read on meanwhile.
void beginExamination(Examiners* examiners, const ExaminationJob& job);

// Examines on the calling thread what the helpers have not taken, and returns
// once every examination of the job is done.
void finishExamination(Examiners* examiners);

// Starts one more helper; false when the system gives no more threads or
// memory for one. (examiner_threads.cc)
bool startExaminer(Examiners* examiners);

// Ends the helpers and gives back their stacks; later batches start them
// anew if they are still allowed. Not while a batch is being examined.
// (examiner_threads.cc)
void letExaminersGo(Examiners* examiners);

#endif  // DIRPEEK_PLATFORM_POSIX_BATCH_EXAMINATION_H_
