#include "search/walk_workers.h"

#include <chrono>
#include <memory>
#include <new>

namespace {

// Under the lock: whether workers may begin directories at all, and one
// from the queue, and whether worker `number` may.
bool mayBeginAny(const Workers& w) {
  return !w.locked.holdBack && hasRoom(w.budget);
}
bool mayBegin(const Workers& w) {
  return mayBeginAny(w) && !isEmpty(w.locked.queue);
}
bool mayBegin(const Workers& w, int number) {
  return number < w.tuning.active && mayBegin(w);
}

// Under the lock: queues `node` (read_ahead_queue.h); the caller wakes a
// worker for it once it has let the lock go. Without memory for it, nothing
// more is read ahead below it: the walk begins them itself.
void enqueue(Workers& w, Node& node) {
  if (enqueue(w.locked.queue, node)) {
    w.budget.memoryShort = false;
  }
}

// Under the lock: worker `number` reads `node`, which it has begun.
Node* beginReading(Workers& w, Node* node, int number) {
  node->state = Node::State::kReading;
  node->reader = static_cast<std::int16_t>(number);
  node->charged = sizeof(Node);
  charge(w.budget, node->charged);
  ++w.locked.reading;
  return node;
}

// How many nodes the walk gathers before it passes them on, and the most
// that the nodes passed on may hold before the walk frees them itself: the
// workers free them only between their reads.
constexpr std::size_t kSpentBatch = 32;
constexpr std::size_t kMostSpent = kBudget / 16;

// Frees the nodes passed on to worker `number`: what they held is no longer
// ahead. True when the workers may go on again (discharge).
bool freePassed(Workers& w, int number) {
  Node* node = w.spent[number].passed.exchange(nullptr, std::memory_order_acquire);
  if (node == nullptr) {
    return false;
  }
  std::size_t freed = 0;
  while (node != nullptr) {
    Node* const next = node->parent;
    freed += node->charged;
    delete node;
    node = next;
  }
  w.spentBytes -= freed;
  return discharge(w.budget, freed);
}

// Whether nodes wait for worker `number` to free them.
bool hasPassed(const Workers& w, int number) {
  return w.spent[number].passed.load(std::memory_order_relaxed) != nullptr;
}

// Outside the lock: lets the workers go on, where what was freed lets them.
void resumeAfterFreeing(Workers& w, bool resumes) {
  if (resumes) {
    {
      const std::lock_guard<std::mutex> lock(w.mutex);
      resume(w.budget);
    }
    w.workToDo.notify_all();
  }
}

// One worker: its means of reading, and the nodes it has in hand.
struct Worker {
  Workers& w;
  int number;
  Reader& reader;
  // The node for the next directory, made before the lock is taken.
  std::unique_ptr<Node> spare;
  // The first subdirectory of the directory this worker has just read, which
  // it begins itself.
  Node* next = nullptr;
};

// Under `lock`: the node this worker reads next, once there is one it may
// begin, begun; nullptr when the workers stop.
Node* take(Worker& worker, std::unique_lock<std::mutex>& lock) {
  Workers& w = worker.w;
  for (;;) {
    if (worker.next == nullptr && !w.locked.stopping && !mayBegin(w, worker.number) &&
        hasPassed(w, worker.number)) {
      // What the walk is done with, before waiting.
      lock.unlock();
      resumeAfterFreeing(w, freePassed(w, worker.number));
      lock.lock();
      continue;
    }
    if (worker.next == nullptr) {
      w.workToDo.wait(lock,
                      [&w, &worker] { return w.locked.stopping || mayBegin(w, worker.number); });
    }
    if (w.locked.stopping) {
      return nullptr;
    }
    if (worker.next == nullptr && worker.spare == nullptr) {
      lock.unlock();
      worker.spare.reset(new (std::nothrow) Node);
      lock.lock();
      if (worker.spare == nullptr) {
        w.budget.memoryShort = true;  // until the walk frees some
      }
      continue;
    }
    Node* node = worker.next;
    worker.next = nullptr;
    if (node == nullptr) {
      Node& parent = first(w.locked.queue);
      node =
          beginReading(w, beginChild(w.locked, parent, parent.nextToBegin, worker.spare.release()),
                       worker.number);
    }
    return node;
  }
}

// The most directories a worker reads down a chain of single subdirectories
// without the lock: how long the walk may wait for it to see that the walk
// holds the workers back or lets fewer read.
constexpr int kMostReadAlone = 16;

// What a worker read of `node` is kept ahead of the walk: what it took from
// the budget while it read is charged as the node's own, its answer and room
// for its subdirectories' nodes, with `more` bytes beside them.
void keepAhead(Workers& w, Node& node, const Allowance& allowance, std::size_t more) {
  const std::size_t bytes = node.answer.bytes() + node.answer.subdirectories.size() * sizeof(Node*);
  node.charged += bytes;
  w.budget.ahead -= allowance.taken;
  charge(w.budget, bytes + more);
}

// Outside the lock: whether the worker, which has just read `node` whole, goes
// on with its only subdirectory without the lock. No one else can begin it:
// the node is in no queue, and the walk comes to its subdirectories only once
// it is ready.
bool goesOnAlone(const Worker& worker, const Node& node, int read) {
  const Workers& w = worker.w;
  return read < kMostReadAlone && node.answer.subdirectories.size() == 1 &&
         worker.spare != nullptr && hasRoom(w.budget) && !w.giveUp.load(std::memory_order_relaxed);
}

// Outside the lock: `node`, read whole, is ahead of the walk, and its only
// subdirectory is begun, the node returned, for this worker to read next.
// The walk may take `node` at once; where it waits for it, it is woken.
Node* handOnAlone(Worker& worker, Node& node, const Allowance& allowance) {
  Workers& w = worker.w;
  Node* const child = worker.spare.release();
  child->state.store(Node::State::kReading, std::memory_order_relaxed);
  child->reader = static_cast<std::int16_t>(worker.number);
  child->charged = sizeof(Node);
  placeChild(node, 0, *child);
  node.nextToBegin = 1;
  keepAhead(w, node, allowance, child->charged);
  // The walk marks a node it waits for as wanted, and then looks at its
  // state, under the lock: either it sees the node ready, or this sees it
  // wanted and wakes it, once the walk waits.
  node.state.store(Node::State::kReady, std::memory_order_seq_cst);
  if (node.wanted.load(std::memory_order_seq_cst)) {
    { const std::lock_guard<std::mutex> lock(w.mutex); }
    w.answered.notify_one();
  }
  return child;
}

// Outside the lock: reads `node`, and, while each directory it reads has one
// subdirectory, that one too, down the chain (goesOnAlone), each handed on to
// the walk as soon as it is read. Returns the last node read and how its read
// ended, for the caller to settle under the lock with `allowance`, the last
// read's. The run is timed once for the tuning's meter: the CPU clock of a
// thread is a system call.
Node* readRun(Worker& worker, Node* node, Allowance& allowance, ReadEnd* outcome) {
  Workers& w = worker.w;
  const auto began = std::chrono::steady_clock::now();
  const long long computed = threadCpuNanoseconds();
  int read = 0;
  for (;;) {
    // A spare that the last read did not take serves the next.
    if (worker.spare == nullptr) {
      worker.spare.reset(new (std::nothrow) Node);
    }
    allowance = allowanceFor(w.budget);
    *outcome = readAhead(*w.walk, worker.reader, *node, allowance);
    ++read;
    if (*outcome != ReadEnd::kComplete || !goesOnAlone(worker, *node, read)) {
      break;
    }
    node = handOnAlone(worker, *node, allowance);
  }
  const bool kept = *outcome == ReadEnd::kComplete || *outcome == ReadEnd::kHandedOver;
  addReads(
      w.meter,
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began)
          .count(),
      threadCpuNanoseconds() - computed, kept ? read : read - 1, kept ? 0 : 1);
  return node;
}

// Under the lock: what this worker read of `node` is ahead of the walk, or
// the walk's to read.
void settle(Worker& worker, Node& node, ReadEnd outcome, const Allowance& allowance) {
  Workers& w = worker.w;
  const bool complete = outcome == ReadEnd::kComplete;
  const bool handed = outcome == ReadEnd::kHandedOver;
  --w.locked.reading;
  if (complete || handed) {
    keepAhead(w, node, allowance, 0);
  } else {
    w.budget.ahead -= allowance.taken;
  }
  if (!complete) {
    node.state = handed ? Node::State::kHandedOver : Node::State::kGivenBack;
    return;
  }
  // Where workers may begin anything, this one goes on with the first
  // subdirectory, wherever it is in the walk's order: a chain of single
  // subdirectories is read down without the queue, and many chains at once.
  // The rest are queued.
  if (worker.spare != nullptr && !node.answer.subdirectories.empty() &&
      worker.number < w.tuning.active && mayBeginAny(w)) {
    worker.next =
        beginReading(w, beginChild(w.locked, node, 0, worker.spare.release()), worker.number);
  }
  enqueue(w, node);
  // The last this worker does with the node.
  node.state.store(Node::State::kReady, std::memory_order_release);
  // This worker takes the work next unless the walk has just let fewer work
  // than its number: then one that may.
  if (worker.number >= w.tuning.active && mayBegin(w)) {
    w.workToDo.notify_all();
  }
}

void work(void* argument) {
  const WorkerSlot& slot = *static_cast<const WorkerSlot*>(argument);
  Workers& w = *slot.workers;
  char path[MAX_PATH];
  Reader reader{
      path, *w.search, {}, std::unique_ptr<DirectoryMemo>(new (std::nothrow) DirectoryMemo)};
  Worker worker{w, slot.number, reader, std::unique_ptr<Node>(new (std::nothrow) Node)};
  std::unique_lock<std::mutex> lock(w.mutex);
  // With its first allocation the C library gives the thread an arena of its
  // own, and opens a file to count the CPUs for it: the walk waits for that
  // before it searches, so that under a descriptor limit the file takes no
  // descriptor from the walk's searches.
  ++w.locked.started;
  w.answered.notify_one();
  for (Node* node = take(worker, lock); node != nullptr; node = take(worker, lock)) {
    // More to begin: another worker may take it.
    const bool more = mayBegin(w);
    lock.unlock();
    if (more) {
      w.workToDo.notify_one();
    }
    if (hasPassed(w, worker.number)) {
      resumeAfterFreeing(w, freePassed(w, worker.number));
    }
    Allowance allowance = allowanceFor(w.budget);
    ReadEnd outcome = ReadEnd::kComplete;
    node = readRun(worker, node, allowance, &outcome);
    if (outcome != ReadEnd::kComplete && outcome != ReadEnd::kHandedOver) {
      release(node->answer);  // freed outside the lock
      node->children.reset();
    }
    lock.lock();
    settle(worker, *node, outcome, allowance);
    if (w.locked.waitedFor == node || (w.locked.holdBack && w.locked.reading == 0)) {
      lock.unlock();
      w.answered.notify_one();
      lock.lock();
    }
  }
}

}  // namespace

bool makeRoom(Workers& w, int most) {
  try {
    w.slots.reserve(static_cast<std::size_t>(most));
    w.threads.reserve(static_cast<std::size_t>(most));
    w.spent = std::make_unique<SpentNodes[]>(static_cast<std::size_t>(most));
  } catch (const std::bad_alloc&) {
    w.slots = std::vector<WorkerSlot>();
    return false;
  }
  for (int i = 0; i < most; ++i) {
    w.slots.push_back(WorkerSlot{&w, i});
  }
  return true;
}

void startWorkers(Workers& w, int count, const std::vector<Node*>& chain) {
  const bool first = w.threads.empty();
  while (static_cast<int>(w.threads.size()) < count && w.threads.size() < w.slots.size()) {
    WorkerThread thread;
    if (!startWorker(&thread, work, &w.slots[w.threads.size()])) {
      w.slots.resize(w.threads.size());  // no more
      break;
    }
    w.threads.push_back(thread);
  }
  std::unique_lock<std::mutex> lock(w.mutex);
  w.answered.wait(lock, [&w] { return w.locked.started == static_cast<int>(w.threads.size()); });
  w.tuning.active = static_cast<int>(w.threads.size());
  if (first && !w.threads.empty()) {
    // The walk went alone so far: what its chain has left to begin is the
    // workers' now.
    for (Node* node : chain) {
      if (!node->queued && node->nextToBegin < node->answer.subdirectories.size()) {
        enqueue(w, *node);
      }
    }
  }
}

void setActive(Workers& w, int count) {
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.tuning.active = count;
  }
  w.workToDo.notify_all();
}

void stopWorkers(Workers& w) {
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.locked.stopping = true;
    w.giveUp.store(true);
  }
  w.workToDo.notify_all();
  for (const WorkerThread& thread : w.threads) {
    joinWorker(thread);
  }
  w.threads.clear();
}

void passOn(Workers& w, Node& node) {
  if (w.threads.empty() || node.reader < 0) {
    delete &node;  // the walk's own memory
    return;
  }
  node.charged = sizeof(Node) + node.answer.bytes() +
                 node.answer.subdirectories.size() * sizeof(std::atomic<Node*>);
  SpentNodes& spent = w.spent[node.reader];
  node.parent = spent.gathered;
  spent.gathered = &node;
  spent.gatheredBytes += node.charged;
  if (++spent.gatheredCount < kSpentBatch) {
    return;
  }
  // The batch is ahead again until it is freed.
  charge(w.budget, spent.gatheredBytes);
  Node* last = spent.gathered;
  while (last->parent != nullptr) {
    last = last->parent;
  }
  last->parent = spent.passed.load(std::memory_order_relaxed);
  while (!spent.passed.compare_exchange_weak(
      last->parent, spent.gathered, std::memory_order_release, std::memory_order_relaxed)) {
  }
  const std::size_t passed = spent.gatheredBytes;
  spent.gathered = nullptr;
  spent.gatheredCount = 0;
  spent.gatheredBytes = 0;
  if (w.spentBytes.fetch_add(passed) + passed > kMostSpent) {
    bool resumes = false;
    for (std::size_t i = 0; i < w.slots.size(); ++i) {
      resumes = freePassed(w, static_cast<int>(i)) || resumes;
    }
    resumeAfterFreeing(w, resumes);
  }
}

void freeSpent(Workers& w) {
  for (std::size_t i = 0; i < w.slots.size(); ++i) {
    freePassed(w, static_cast<int>(i));
    SpentNodes& spent = w.spent[i];
    for (Node* node = spent.gathered; node != nullptr;) {
      Node* const next = node->parent;
      delete node;
      node = next;
    }
    spent.gathered = nullptr;
    spent.gatheredCount = 0;
    spent.gatheredBytes = 0;
  }
}

void letGo(Workers& w, const std::vector<Node*>& chain) {
  if (w.threads.empty()) {
    w.slots.clear();
    return;
  }
  stopWorkers(w);
  freeSpent(w);
  w.slots.clear();  // none is started again
  // Before the nodes below the chain are freed: the queue holds some.
  clear(w.locked.queue);
  for (Node* node : chain) {
    for (std::size_t i = 0; i < node->answer.subdirectories.size(); ++i) {
      if (i >= node->nextToVisit) {
        freeSubtree(node->children[i].exchange(nullptr));
      } else if (Node* const child = node->children[i].load(); child != nullptr) {
        child->charged = 0;  // nothing is ahead any more
      }
    }
    node->nextToBegin = node->nextToVisit;
  }
  clearAhead(w.budget);
}

Node* beginChild(UnderLock& locked, Node& parent, std::uint32_t i, Node* node) {
  placeChild(parent, i, *node);
  markBegun(locked.queue, parent, i);
  return node;
}

void publish(Workers& w, Node& node) {
  if (!w.threads.empty() && !node.answer.subdirectories.empty()) {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      enqueue(w, node);
    }
    w.workToDo.notify_one();
  }
}

void takeFromAhead(Workers& w, Node& node) {
  const bool resumes = discharge(w.budget, node.charged);
  node.charged = 0;
  if (resumes) {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      resume(w.budget);
    }
    w.workToDo.notify_all();
  }
}

HoldBack::HoldBack(Workers& w) : workers(w) {
  std::unique_lock<std::mutex> lock(w.mutex);
  w.locked.holdBack = true;
  w.answered.wait(lock, [&w] { return w.locked.reading == 0; });
}

HoldBack::~HoldBack() {
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    workers.locked.holdBack = false;
  }
  workers.workToDo.notify_all();
}
