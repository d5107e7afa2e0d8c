#include "platform/posix/batch_examination.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/errors.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochSeconds = 11644473600;

// Examinations a thread takes at a time, and the fewest a helper is started
// for.
constexpr std::size_t kRun = 64;
constexpr std::size_t kLeastForAHelper = 256;

// The error of an entry that could not be examined for `error`: none when
// it is gone since the directory was read, or cannot be looked at, and it is
// then passed over.
DWORD examinationError(int error) {
  const DWORD win32 = win32ErrorOf(error);
  return win32 == ERROR_PATH_NOT_FOUND || win32 == ERROR_ACCESS_DENIED ? 0 : win32;
}

// Takes runs of the job's examinations from `next` until none are left.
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

// Starts one more helper, on a stack mapped here rather than by the thread
// library, which would keep it for threads to come once this one has ended.
// False when the system gives no more threads or memory for one.
bool startHelper(Examiners* examiners) {
  Examiners::Helper& helper = examiners->helpers[examiners->started];
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = kExaminerStackSize + page;
  void* const stack =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    return false;
  }
  helper.stack = stack;
  helper.stackBytes = bytes;
  helper.examiners = examiners;
  helper.seen = examiners->batch.load(std::memory_order_relaxed);  // the caller's own
  pthread_attr_t attributes;
  bool started = false;
  // Stacks grow down: the guard page is the lowest.
  if (mprotect(stack, page, PROT_NONE) == 0 && pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page,
                                    kExaminerStackSize) == 0 &&
              pthread_create(&helper.id, &attributes, help, &helper) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    munmap(stack, bytes);
    return false;
  }
  ++examiners->started;
  return true;
}

}  // namespace

bool examineEntry(int fd, const char* name, unsigned char type, bool directoriesOnly,
                  ListedEntry* entry, DWORD* error) {
  struct stat status;
  bool link = type == DT_LNK;
  if (type == DT_UNKNOWN) {
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = examinationError(errno);
      return false;
    }
    link = S_ISLNK(status.st_mode);
  }
  // A link is described by its target; a dangling one by itself.
  if ((type != DT_UNKNOWN || link) && fstatat(fd, name, &status, 0) != 0 &&
      fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = examinationError(errno);
    return false;
  }
  if (directoriesOnly && !S_ISDIR(status.st_mode)) {
    return false;
  }
  entry->attributes = (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0) |
                      (S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0);
  entry->size = static_cast<std::uint64_t>(status.st_size);
  entry->lastWriteTime = toFileTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  return true;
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
  while (static_cast<std::size_t>(examiners->started) + 1 < wanted && startHelper(examiners)) {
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

void letExaminersGo(Examiners* examiners) {
  if (examiners->started == 0) {
    return;
  }
  examiners->closing.store(true, std::memory_order_release);
  examiners->batch.fetch_add(1, std::memory_order_release);
  examiners->batch.notify_all();
  for (int i = 0; i < examiners->started; ++i) {
    pthread_join(examiners->helpers[i].id, nullptr);
    munmap(examiners->helpers[i].stack, examiners->helpers[i].stackBytes);
  }
  examiners->started = 0;
  examiners->closing.store(false, std::memory_order_relaxed);
}

Examiners::~Examiners() {
  letExaminersGo(this);
}

FILETIME toFileTime(std::int64_t seconds, long nanoseconds) {
  // The seconds that may fit: from 1601-01-01 to the second in which the
  // signed 64-bit tick count ends; within that second, the ticks up to its end.
  constexpr std::int64_t kLatest = INT64_MAX / kTicksPerSecond - kUnixEpochSeconds;
  if (seconds < -kUnixEpochSeconds || seconds > kLatest) {
    return FILETIME{0xFFFFFFFF, 0xFFFFFFFF};
  }
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(seconds + kUnixEpochSeconds) * kTicksPerSecond +
      static_cast<std::uint64_t>(nanoseconds / 100);
  if (ticks > static_cast<std::uint64_t>(INT64_MAX)) {
    return FILETIME{0xFFFFFFFF, 0xFFFFFFFF};
  }
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
