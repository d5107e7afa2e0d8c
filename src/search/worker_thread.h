// The threads that read ahead of the walk, each with a stack of its own. A
// worker reads one directory at a time, with its buffers on the heap, so on
// the port it needs little: there a worker is a PortThread (platform/win32.h),
// on a small stack that is given back when it is joined, so that a walk that
// lets its workers go has all their room. On Windows each reserves what the
// system gives its own threads, 1 MiB: what its find calls and the file
// system's user-mode parts take there is theirs to know.
#ifndef DIRPEEK_SEARCH_WORKER_THREAD_H_
#define DIRPEEK_SEARCH_WORKER_THREAD_H_

#include "platform/win32.h"

#ifdef _WIN32
using WorkerThread = HANDLE;
inline constexpr unsigned kWorkerStackSize = 1024 * 1024;
#else
using WorkerThread = PortThread;
#endif

// Starts `run(argument)` on a new thread. Returns false, with nothing
// started, when the system gives no more threads or memory for one.
bool startWorker(WorkerThread* thread, void (*run)(void*), void* argument);

// Waits until the thread has ended and lets it go, its stack too.
void joinWorker(const WorkerThread& thread);

// The CPU time the calling thread has used, in nanoseconds.
long long threadCpuNanoseconds();

#endif  // DIRPEEK_SEARCH_WORKER_THREAD_H_
