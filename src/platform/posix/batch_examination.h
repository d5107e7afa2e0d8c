// The examination of a batch of a directory's entries: what fstatat tells of
// each entry that its name and type leave open, on the calling thread alone
// or on as many threads as the search allows.
//
// A link, an entry of unknown type and a plain entry are examined; a link is
// described by its target (a dangling one by itself) and reported as a
// reparse point. An entry gone since the directory was read, or that cannot
// be examined for its access, is passed over; one whose examination fails
// for any other error (I/O, the network) is left out too, with that error.
//
// The threads that help the caller are a search's own: started as its
// batches first need them, each with a small stack, parked between the
// batches, and let go when the search ends, gives way or is closed. They
// examine only inside a call that examines a batch; one that the system
// wakes late finds the batch closed and waits again, touching nothing of the
// search but its own flags.
#ifndef DIRPEEK_PLATFORM_POSIX_BATCH_EXAMINATION_H_
#define DIRPEEK_PLATFORM_POSIX_BATCH_EXAMINATION_H_

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

struct ListedEntry {
  std::uint32_t name;  // offset of the NUL-terminated name in Listing::names
  DWORD attributes;
  std::uint64_t size;
  FILETIME lastWriteTime;
};

struct Listing {
  std::string names;
  std::vector<ListedEntry> entries;
  const char* nameOf(const ListedEntry& entry) const { return names.data() + entry.name; }
};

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

// The stack each helper gets: sanitizers make every frame larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t kExaminerStackSize = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr std::size_t kExaminerStackSize = 1024 * 1024;
#else
inline constexpr std::size_t kExaminerStackSize = 64 * 1024;
#endif
#else
inline constexpr std::size_t kExaminerStackSize = 64 * 1024;
#endif

// The name each helper goes by, where threads have names.
inline constexpr char kExaminerName[] = "dirpeek-examine";

// The threads that examine one search's batches with its caller.
struct Examiners {
  static constexpr int kMost = 16;

  struct Helper {
    pthread_t id;
    void* stack;  // its mapping, guard page included
    std::size_t stackBytes;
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

// Examines the entry `name` of the directory open as `fd`, of type `type`,
// into `*entry`; false when the search does not yield it: it is not a
// directory where only those are asked for, or it could not be examined,
// with the error to fail the read with, if any, in `*error`.
bool examineEntry(int fd, const char* name, unsigned char type, bool directoriesOnly,
                  ListedEntry* entry, DWORD* error);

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

// Ends the helpers and gives back their stacks; later batches start them
// anew if they are still allowed. Not while a batch is being examined.
void letExaminersGo(Examiners* examiners);

// The FILETIME of a POSIX time stamp; one outside what a FILETIME holds
// (before 1601, or after 30828) is the value no conversion accepts.
FILETIME toFileTime(std::int64_t seconds, long nanoseconds);

#endif  // DIRPEEK_PLATFORM_POSIX_BATCH_EXAMINATION_H_
