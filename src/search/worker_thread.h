// The threads that read ahead of the walk, each with a stack of its own. A
// worker reads one directory at a time and recurses nowhere, so on the port
// it needs little; with the system's default each would take megabytes of
// address space, which a limit on it (ulimit -v) soon runs out of. A worker's
// stack is given back when it is joined, so that a walk that lets its
// workers go has all their room.
#ifndef DIRPEEK_SEARCH_WORKER_THREAD_H_
#define DIRPEEK_SEARCH_WORKER_THREAD_H_

#ifdef _WIN32
using WorkerThread = void*;  // the thread's HANDLE
#else
#include <pthread.h>

#include <cstddef>
struct WorkerThread {
  pthread_t id;
  void* stack;  // its mapping, guard page included
  std::size_t stackBytes;
};
#endif

// Starts `run(argument)` on a new thread. Returns false, with nothing
// started, when the system gives no more threads or memory for one.
bool startWorker(WorkerThread* thread, void (*run)(void*), void* argument);

// Waits until the thread has ended and lets it go, its stack too.
void joinWorker(const WorkerThread& thread);

// The CPU time the calling thread has used, in nanoseconds.
long long threadCpuNanoseconds();

// The stack each worker gets. On Windows what the system gives its own
// threads, 1 MiB, only reserved: what its find calls and the file system's
// user-mode parts take there is theirs to know. Elsewhere 64 KiB, and 1 MiB
// under the sanitizers, which make every frame larger.
#if defined(_WIN32)
inline constexpr unsigned kWorkerStackSize = 1024 * 1024;
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr unsigned kWorkerStackSize = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr unsigned kWorkerStackSize = 1024 * 1024;
#else
inline constexpr unsigned kWorkerStackSize = 64 * 1024;
#endif
#else
inline constexpr unsigned kWorkerStackSize = 64 * 1024;
#endif

#endif  // DIRPEEK_SEARCH_WORKER_THREAD_H_
