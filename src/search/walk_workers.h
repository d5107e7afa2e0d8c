// The workers that read ahead of the walk: their slots and threads, how they
// start, stop and go for good, how the walk holds them back, and the loop
// each runs. A worker takes the first node of the read-ahead queue, reads
// its next subdirectory with the walk's own reading (readAhead), keeps the
// answer within the budget, and queues it in turn; down a chain of single
// subdirectories it reads on without the lock, a run at a time.
#ifndef DIRPEEK_SEARCH_WALK_WORKERS_H_
#define DIRPEEK_SEARCH_WALK_WORKERS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "search/read_ahead_budget.h"
#include "search/read_ahead_queue.h"
#include "search/read_directory.h"
#include "search/tuning_meter.h"
#include "search/walk_node.h"
#include "search/worker_thread.h"

struct Workers;
struct Walk;  // the walk the workers read ahead of (walk.cc)

// How a worker reads `node` for `walk`, as the walk reads its own
// directories, keeping what it finds within `allowance` (walk.cc):
// kComplete when its answer is complete, kHandedOver when it gave its match
// to the walk, which waits for it, and otherwise how it ended, for the walk
// to read it.
ReadEnd readAhead(Walk& walk, Reader& reader, Node& node, Allowance& allowance);

// What only `Workers::mutex` guards.
struct UnderLock {
  ReadAheadQueue queue;
  int reading = 0;  // workers reading a directory
  int started = 0;  // workers past their first allocations
  const Node* waitedFor = nullptr;
  bool holdBack = false;  // the walk makes a call again: workers begin nothing
  bool stopping = false;
  // How many workers may begin a directory, those numbered below it, is the
  // tuning's `active` (Workers::tuning), which the walk changes under the
  // lock.
};

struct WorkerSlot {
  Workers* workers;
  int number;
};

// The nodes the walk is done with that one worker read, linked by their
// `parent`, each with what it holds as its `charged`, for that worker to free
// between its reads: freeing memory that another thread took waits on the C
// library's lock of that thread's memory while the thread itself allocates
// there, which the walk's thread did for every directory, and workers that
// freed each other's nodes did for every batch.
struct SpentNodes {
  std::atomic<Node*> passed{nullptr};  // passed on, a batch at a time
  // The walk's own: the batch it gathers before it passes it on.
  Node* gathered = nullptr;
  std::size_t gatheredCount = 0;
  std::size_t gatheredBytes = 0;
};

struct Workers {
  std::mutex mutex;
  std::condition_variable workToDo;  // for the workers
  std::condition_variable answered;  // for the walk
  UnderLock locked;
  ReadAheadBudget budget;
  TuningMeter meter;
  // The walk's own, but for `active`, which it changes under the lock
  // (startWorkers, setActive) and the workers read under it.
  Tuning tuning;
  // Set with `stopping`: a worker gives its directory up at the next entry.
  std::atomic<bool> giveUp{false};
  // For each worker, the nodes the walk is done with that it read, for it to
  // free (passOn); what they hold counts as ahead of the walk until they are
  // freed, `spentBytes` of it.
  std::unique_ptr<SpentNodes[]> spent;
  std::atomic<std::size_t> spentBytes{0};

  // Set by the walk before any starts: the walk and what it searches.
  Walk* walk = nullptr;
  const WalkSearch* search = nullptr;

  // The walk's own: one slot for each worker that may be started, and the
  // threads of those that have been.
  std::vector<WorkerSlot> slots;
  std::vector<WorkerThread> threads;
};

// Makes room for `most` workers; false without memory for it.
bool makeRoom(Workers& workers, int most);

// Starts workers until `count` have been started, as far as the system gives
// threads, and lets all of them begin directories (the tuning's `active`).
// When they are the first, what the walk's `chain` has left to begin is
// theirs now.
void startWorkers(Workers& workers, int count, const std::vector<Node*>& chain);

// Lets the first `count` workers begin directories: the tuning's `active`.
void setActive(Workers& workers, int count);

// Stops and joins the workers; none is started again.
void stopWorkers(Workers& workers);

// The workers go for good, and what they read ahead with them: the walk is
// short of memory. The nodes of the walk's `chain` stay.
void letGo(Workers& workers, const std::vector<Node*>& chain);

// Under the lock: makes subdirectory `i` of `parent`, the next that nobody
// has begun, the node `node`, made for it outside the lock, for the caller to
// read.
Node* beginChild(UnderLock& locked, Node& parent, std::uint32_t i, Node* node);

// The walk's answer for `node` is complete: workers may begin its
// subdirectories.
void publish(Workers& workers, Node& node);

// `node` is the walk's from now on and no longer ahead. Takes the lock only
// to let the workers go on.
void takeFromAhead(Workers& workers, Node& node);

// The walk is done with `node`, which its parent no longer holds: the worker
// that read it frees it, with the others of its batch; where the workers
// leave too much unfreed, the walk frees all that waits, and it frees its
// own nodes, and all of them where no worker runs, at once.
void passOn(Workers& workers, Node& node);

// On the walk's thread, once no worker runs: frees the nodes the walk is
// done with that nobody has freed yet.
void freeSpent(Workers& workers);

// Holds the workers back until none is reading, for as long as it lives.
struct HoldBack {
  Workers& workers;
  explicit HoldBack(Workers& w);
  HoldBack(const HoldBack&) = delete;
  HoldBack& operator=(const HoldBack&) = delete;
  ~HoldBack();
};

#endif  // DIRPEEK_SEARCH_WALK_WORKERS_H_
