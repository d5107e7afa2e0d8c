#include "search/walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "search/loop_check.h"
#include "search/path_text.h"
#include "search/read_directory.h"
#include "search/walk_rules.h"
#include "search/walk_tuning.h"
#include "search/worker_thread.h"

namespace {

// What the workers keep ahead of the walk, all directories together: their
// nodes, the rows of their files, and their subdirectory lists. Workers begin
// no directory while this much is ahead. A worker may keep kKeptAlways of the
// directory it reads, and more only as long as the budget has room for it; a
// directory with more to keep is the walk's to read, which reports the files
// as it finds them, so that a huge directory costs what it costs on one CPU.
// So what is ahead stays below kBudget plus kKeptAlways a worker. The budget
// is what lets the workers stay far enough ahead that a large directory is
// read before the walk comes to it. Once it is full, workers begin nothing
// until the walk has taken what is ahead down to kBudgetResumes: they then go
// on together, rather than each being woken for every directory the walk
// takes.
constexpr std::size_t kBudget = 6 * 1024 * 1024;
constexpr std::size_t kBudgetResumes = kBudget - kBudget / 4;
constexpr std::size_t kKeptAlways = 256 * 1024;
// The walk counts the CPUs of the process up to this many.
constexpr int kMostCpus = 32;
// The walk's own reads examine a huge directory's entries on a thread for
// each CPU, up to this many; its workers' reads on one each.
constexpr int kMostExaminers = 16;

enum class State : unsigned char {
  kReading,     // a worker reads it
  kReady,       // a worker has read it; its answer is complete
  kGivenBack,   // a worker could not read it: the walk reads it
  kHandedOver,  // the walk waited for it: a worker handed its match over
  kWalks,       // the walk reads it, or has
};

// A directory of the walk, from the moment the walk or a worker begins it
// until the walk is done with it and everything below it.
struct Node {
  Node* parent = nullptr;
  std::uint32_t index = 0;  // among its parent's subdirectories
  std::uint32_t depth = 0;
  WalkLevel level;  // its directory part and its place in the loop check

  // Written by whoever reads it, and read by the walk once it has it.
  Answer answer;
  // For each subdirectory, the node it has become, once the walk or a worker
  // has begun it (under the lock); each is its parent's until the walk is
  // done with it.
  std::unique_ptr<std::atomic<Node*>[]> children;

  // Set by the walk when it waits for a worker's reading of it.
  std::atomic<bool> wanted{false};

  // Changed under the lock. A worker makes it kReady last, once it is done
  // with the node: the walk may then take the node without the lock.
  std::atomic<State> state{State::kWalks};
  // Under the lock.
  std::uint32_t nextToBegin = 0;
  bool queued = false;
  std::size_t charged = 0;  // what it counts as ahead of the walk

  std::uint32_t nextToVisit = 0;  // the walk's own
};

// Whether the next subdirectory of `a` to begin comes before that of `b` in
// the walk's order: the two sequences of indices that lead to them from the
// top are compared where they part.
bool nextComesFirst(const Node* a, const Node* b) {
  std::uint32_t ia = a->nextToBegin;
  std::uint32_t ib = b->nextToBegin;
  while (a->depth > b->depth) {
    ia = a->index;
    a = a->parent;
  }
  while (b->depth > a->depth) {
    ib = b->index;
    b = b->parent;
  }
  while (a != b) {
    ia = a->index;
    ib = b->index;
    a = a->parent;
    b = b->parent;
  }
  return ia < ib;
}

// The heap order of the queue: the node whose next subdirectory comes first
// is on top.
bool comesLater(const Node* a, const Node* b) {
  return nextComesFirst(b, a);
}

// Lets go of all that `answer` holds, and of its memory: assigning an empty
// string to a string keeps the memory it had, which the budget would no
// longer count.
void drop(Answer& answer) {
  const Answer dropped = std::move(answer);
  answer = Answer{};
}

void freeBelow(Node& node);

void freeSubtree(Node* node) {
  if (node != nullptr) {
    freeBelow(*node);
    delete node;
  }
}

void freeBelow(Node& node) {
  for (std::size_t i = 0; node.children != nullptr && i < node.answer.subdirectories.size(); ++i) {
    freeSubtree(node.children[i].exchange(nullptr));
  }
}

struct Walk {
  FileSearch& search;
  FileCollector& collector;
  char topDirectory[MAX_PATH];  // the directory part as typed, the top's
  char topComponent[MAX_PATH];  // the final component as typed, which the top matches
  int count = 0;
  Reader reader;  // the walk's own, on the search's path buffer
  Node top;
  // The frontier: the directories from the top to the one the walk is in.
  std::vector<Node*> chain;

  std::mutex mutex;
  std::condition_variable workToDo;  // for the workers
  std::condition_variable answered;  // for the walk
  // Under the lock: nodes with subdirectories that nobody has begun, as a
  // heap in the walk's order of those subdirectories.
  std::vector<Node*> queue;
  // What is ahead of the walk: under the lock, but for what a worker takes
  // from the budget while it reads.
  std::atomic<std::size_t> bytesAhead{0};
  // Until what is ahead is down to kBudgetResumes: set by anyone, cleared
  // under the lock.
  std::atomic<bool> budgetFull{false};
  int reading = 0;  // workers reading a directory
  int ready = 0;    // workers past their first allocations
  const Node* waitedFor = nullptr;
  bool holdBack = false;  // the walk makes a call again: workers begin nothing
  // A worker found no memory to begin a directory: changed under the lock.
  std::atomic<bool> memoryShort{false};
  bool stopping = false;
  // Set with `stopping`: a worker gives its directory up at the next entry.
  std::atomic<bool> giveUp{false};
  // Under the lock: the workers that may begin a directory, those numbered
  // below it.
  int active = 0;
  // One for each worker that may be started, and those that have been.
  struct Slot {
    Walk* walk;
    int number;
  };
  std::vector<Slot> slots;
  std::vector<WorkerThread> workers;

  // The walk's own: how many workers may read (walk_tuning.h), and what it
  // measures for that.
  Tuning tuning;
  std::chrono::steady_clock::time_point windowStart;
  TuningWindow window;
  long long windowCpu = 0;  // the walk thread's CPU time when the window began
  // What the workers' reads took, in wall and CPU time, since the window
  // began.
  std::atomic<long long> readingNanoseconds{0};
  std::atomic<long long> computingNanoseconds{0};

  Walk(FileSearch& s, FileCollector& c) : search(s), collector(c) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {
    stopWorkers();
    freeBelow(top);
  }

  void stopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      giveUp.store(true);
    }
    workToDo.notify_all();
    for (const WorkerThread& worker : workers) {
      joinWorker(worker);
    }
    workers.clear();
  }
};

// Under the lock: whether workers may begin directories at all, and one
// from the queue, and whether worker `number` may.
bool budgetAllows(const Walk& w) {
  return !w.holdBack && !w.memoryShort && !w.budgetFull && w.bytesAhead < kBudget;
}
bool mayBegin(const Walk& w) {
  return budgetAllows(w) && !w.queue.empty();
}
bool mayBegin(const Walk& w, int number) {
  return number < w.active && mayBegin(w);
}

// Under the lock: counts `bytes` more as ahead of the walk.
void charge(Walk& w, std::size_t bytes) {
  w.bytesAhead += bytes;
  if (w.bytesAhead >= kBudget) {
    w.budgetFull = true;
  }
}

// Under the lock: queues `node`, whose answer is complete, so that its
// subdirectories that nobody has begun can be; the caller wakes a worker for
// them once it has let the lock go. Without memory for it, nothing more is
// read ahead below it: the walk begins them itself.
void enqueue(Walk& w, Node& node) {
  if (node.nextToBegin >= node.answer.subdirectories.size()) {
    return;
  }
  try {
    w.queue.push_back(&node);
  } catch (const std::bad_alloc&) {
    return;
  }
  std::push_heap(w.queue.begin(), w.queue.end(), comesLater);
  node.queued = true;
  w.memoryShort = false;
}

// Under the lock: makes subdirectory `i` of `parent`, the next that nobody
// has begun, the node `node`, made for it outside the lock, for the caller to
// read.
Node* beginChild(Walk& w, Node& parent, std::uint32_t i, Node* node) {
  const Subdirectory& subdirectory = parent.answer.subdirectories[i];
  // Its name stays in the parent's answer as long as the node lives.
  makeLevel(node->level, parent.level, parent.answer.subdirectoryName(subdirectory),
            subdirectory.link);
  node->parent = &parent;
  node->index = i;
  node->depth = parent.depth + 1;
  parent.children[i].store(node, std::memory_order_release);

  // The parent's next subdirectory comes later now. Whoever begins one takes
  // the first in the walk's order, so a queued parent is on top.
  const bool last = i + 1 == parent.answer.subdirectories.size();
  if (parent.queued) {
    if (w.queue.front() == &parent) {
      std::pop_heap(w.queue.begin(), w.queue.end(), comesLater);
      parent.nextToBegin = i + 1;
      if (last) {
        w.queue.pop_back();
        parent.queued = false;
      } else {
        std::push_heap(w.queue.begin(), w.queue.end(), comesLater);
      }
    } else {
      parent.nextToBegin = i + 1;
      if (last) {
        w.queue.erase(std::find(w.queue.begin(), w.queue.end(), &parent));
        parent.queued = false;
      }
      std::make_heap(w.queue.begin(), w.queue.end(), comesLater);
    }
  } else {
    parent.nextToBegin = i + 1;
  }
  return node;
}

// Makes room for a node for each of `node`'s subdirectories; false without
// memory for it.
bool makeChildren(Node& node) {
  const std::size_t count = node.answer.subdirectories.size();
  if (count == 0) {
    return true;
  }
  node.children.reset(new (std::nothrow) std::atomic<Node*>[count]());
  return node.children != nullptr;
}

// A worker reads `node`'s directory and keeps what it finds: kDone when its
// answer is complete, kHandedOver when it gave its match to the walk, which
// waits for it, and otherwise why not, for the walk to read it.
Outcome readAhead(Walk& w, Reader& reader, Node& node, Allowance& allowance) {
  writeDirectory(node.level, reader.path);
  const FileSink sink{w.collector, nullptr, &allowance, &w.giveUp, &node.wanted};
  const DirectoryToRead directory{node.level.directoryLength, w.search.pattern, node.level};
  const ReadResult result =
      readDirectory(reader, directory, w.search.recursive, sink, node.answer, false, false);
  if (result.outcome != Outcome::kDone) {
    return result.outcome;
  }
  node.answer.shrink();
  return makeChildren(node) ? Outcome::kDone : Outcome::kShortOfResources;
}

// Under the lock: a worker reads `node`, which it has begun.
Node* beginReading(Walk& w, Node* node) {
  node->state = State::kReading;
  node->charged = sizeof(Node);
  charge(w, node->charged);
  ++w.reading;
  return node;
}

void work(void* argument) {
  const Walk::Slot& slot = *static_cast<const Walk::Slot*>(argument);
  Walk& w = *slot.walk;
  const int number = slot.number;
  char path[MAX_PATH];
  Reader reader{path,
                w.reader.typedLength,
                w.reader.patternLength,
                {},
                std::unique_ptr<DirectoryMemo>(new (std::nothrow) DirectoryMemo)};
  // The node for the next directory, made before the lock is taken.
  std::unique_ptr<Node> spare(new (std::nothrow) Node);
  // The first subdirectory of the directory this worker has just read, which
  // it begins itself.
  Node* next = nullptr;
  std::unique_lock<std::mutex> lock(w.mutex);
  // With its first allocation the C library gives the thread an arena of its
  // own, and opens a file to count the CPUs for it: the walk waits for that
  // before it searches, so that under a descriptor limit the file takes no
  // descriptor from the walk's searches.
  ++w.ready;
  w.answered.notify_one();
  for (;;) {
    if (next == nullptr) {
      w.workToDo.wait(lock, [&w, number] { return w.stopping || mayBegin(w, number); });
    }
    if (w.stopping) {
      return;
    }
    if (next == nullptr && spare == nullptr) {
      lock.unlock();
      spare.reset(new (std::nothrow) Node);
      lock.lock();
      if (spare == nullptr) {
        w.memoryShort = true;  // until the walk frees some
      }
      continue;
    }
    Node* node = next;
    next = nullptr;
    if (node == nullptr) {
      Node& parent = *w.queue.front();
      node = beginReading(w, beginChild(w, parent, parent.nextToBegin, spare.release()));
    }
    // More to begin: another worker may take it.
    const bool more = mayBegin(w);
    lock.unlock();
    if (more) {
      w.workToDo.notify_one();
    }
    spare.reset(new (std::nothrow) Node);
    Allowance allowance{kKeptAlways, 0, &w.bytesAhead, kBudget};
    const auto began = std::chrono::steady_clock::now();
    const long long computed = threadCpuNanoseconds();
    const Outcome outcome = readAhead(w, reader, *node, allowance);
    const bool ready = outcome == Outcome::kDone;
    const bool handed = outcome == Outcome::kHandedOver;
    w.computingNanoseconds.fetch_add(threadCpuNanoseconds() - computed, std::memory_order_relaxed);
    w.readingNanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - began)
                                       .count(),
                                   std::memory_order_relaxed);
    if (!ready && !handed) {
      drop(node->answer);  // freed outside the lock
      node->children.reset();
    }
    lock.lock();
    --w.reading;
    // What it took from the budget while it read is charged as the node's own.
    w.bytesAhead -= allowance.taken;
    if (ready || handed) {
      const std::size_t bytes =
          node->answer.bytes() + node->answer.subdirectories.size() * sizeof(Node*);
      node->charged += bytes;
      charge(w, bytes);
    }
    if (ready) {
      // Where workers may begin anything, this one goes on with the first
      // subdirectory, wherever it is in the walk's order: a chain of single
      // subdirectories is read down without the queue, and many chains at
      // once. The rest are queued.
      if (spare != nullptr && !node->answer.subdirectories.empty() && number < w.active &&
          budgetAllows(w)) {
        next = beginReading(w, beginChild(w, *node, 0, spare.release()));
      }
      enqueue(w, *node);
      // The last this worker does with the node.
      node->state.store(State::kReady, std::memory_order_release);
      // This worker takes the work next unless the walk has just let fewer
      // work than its number: then one that may.
      if (number >= w.active && mayBegin(w)) {
        w.workToDo.notify_all();
      }
    } else {
      node->state = handed ? State::kHandedOver : State::kGivenBack;
    }
    if (w.waitedFor == node || (w.holdBack && w.reading == 0)) {
      lock.unlock();
      w.answered.notify_one();
      lock.lock();
    }
  }
}

// The workers go for good, and what they read ahead with them: the walk is
// short of memory. The nodes of the chain stay.
void letWorkersGo(Walk& w) {
  if (w.workers.empty()) {
    w.slots.clear();
    return;
  }
  w.stopWorkers();
  w.slots.clear();  // none is started again
  for (Node* node : w.queue) {
    node->queued = false;
  }
  for (Node* node : w.chain) {
    for (std::size_t i = 0; i < node->answer.subdirectories.size(); ++i) {
      if (i >= node->nextToVisit) {
        freeSubtree(node->children[i].exchange(nullptr));
      } else if (Node* const child = node->children[i].load(); child != nullptr) {
        child->charged = 0;  // nothing is ahead any more
      }
    }
    node->nextToBegin = node->nextToVisit;
  }
  w.queue = std::vector<Node*>();
  w.bytesAhead = 0;
  w.budgetFull = false;
}

// Runs `call` on the walk's thread. When memory runs out there while workers
// read ahead, they go, with what they kept, and `call` runs once more.
template <typename Call>
auto withMemory(Walk& w, Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    if (w.workers.empty()) {
      throw;
    }
  }
  letWorkersGo(w);
  return call();
}

// Holds the workers back until none is reading, for as long as it lives.
struct HoldBack {
  Walk& w;
  explicit HoldBack(Walk& walk) : w(walk) {
    std::unique_lock<std::mutex> lock(w.mutex);
    w.holdBack = true;
    w.answered.wait(lock, [this] { return w.reading == 0; });
  }
  HoldBack(const HoldBack&) = delete;
  HoldBack& operator=(const HoldBack&) = delete;
  ~HoldBack() {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.holdBack = false;
    }
    w.workToDo.notify_all();
  }
};

// Tells the collector that `node`'s directory could not be read, for
// `error`: once, from the walk's own reading, in the walk's order.
void tellUnread(Walk& w, const Node& node, DWORD error) {
  if (isLackOfMemory(error)) {
    throw std::bad_alloc();  // files were reported: the search cannot be made again
  }
  if (node.level.directoryLength == 0) {
    w.collector.cannotRead(".", error);
    return;
  }
  char path[MAX_PATH];
  writeDirectory(node.level, path);
  path[node.level.directoryLength] = '\0';
  w.collector.cannotRead(path, error);
}

// The walk reads `node`'s directory itself, reporting its files as it finds
// them. A search that fails for a lack of resources while workers read ahead
// is made once more with them held back and idle, or gone if it was memory
// that ran out. Where memory runs out even so, the walk ends as on one CPU;
// descriptors or handles that run out even so are told of, as is an error,
// once for the directory, after its files. Nothing is made again once files
// have been reported.
void readOnWalk(Walk& w, Node& node, const char* component) {
  writeDirectory(node.level, w.search.path);
  const FileSink sink{w.collector, &w.count, nullptr, nullptr, nullptr};
  const DirectoryToRead directory{node.level.directoryLength, component, node.level};
  const bool recursive = w.search.recursive;
  bool lastTry = w.workers.empty();
  const bool handedOver = node.answer.open != nullptr;
  DWORD unread = 0;  // the first error to tell of
  const auto note = [&unread](DWORD error) {
    if (unread == 0) {
      unread = error;
    }
  };
  if (handedOver) {
    note(goOnMatching(w.reader, directory, sink, node.answer));
  }
  // A read that is not made again: memory that ran out ends the walk, and
  // what else stopped it is told of.
  const auto settle = [&note](const ReadResult& result) {
    note(result.unread);
    if (result.outcome == Outcome::kShortOfResources) {
      if (isLackOfMemory(result.error)) {
        throw std::bad_alloc();
      }
      note(result.error);
    }
  };
  ReadResult result =
      readDirectory(w.reader, directory, recursive, sink, node.answer, handedOver, lastTry);
  if (result.outcome == Outcome::kShortOfResources && !lastTry) {
    note(result.unread);
    lastTry = true;
    drop(node.answer);
    if (isLackOfMemory(result.error)) {
      letWorkersGo(w);
      result =
          readDirectory(w.reader, directory, recursive, sink, node.answer, result.matched, lastTry);
    } else {
      const HoldBack idle(w);
      result =
          readDirectory(w.reader, directory, recursive, sink, node.answer, result.matched, lastTry);
    }
  }
  settle(result);
  if (!result.matched) {
    // The match could not begin; the descent goes on.
    result = readDirectory(w.reader, directory, recursive, sink, node.answer, true, true);
    settle(result);
  }
  const std::string& lost = node.answer.lostSubdirectories;
  for (std::size_t at = 0; at < lost.size(); at += std::strlen(lost.data() + at) + 1) {
    w.collector.cannotRead(lost.data() + at, ERROR_NO_UNICODE_TRANSLATION);
  }
  std::string().swap(node.answer.lostSubdirectories);
  if (unread != 0) {
    tellUnread(w, node, unread);
  }
  node.answer.shrink();
  if (!makeChildren(node)) {
    letWorkersGo(w);
    if (!makeChildren(node)) {
      throw std::bad_alloc();
    }
  }
}

// The walk's answer for `node` is complete: workers may begin its
// subdirectories.
void publish(Walk& w, Node& node) {
  if (!w.workers.empty() && !node.answer.subdirectories.empty()) {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      enqueue(w, node);
    }
    w.workToDo.notify_one();
  }
}

// Reports the files that a worker kept for `node`, their rows prepared, and
// lets them go.
void reportKept(Walk& w, Node& node) {
  if (node.answer.rowCount != 0) {
    w.collector.addPrepared(node.answer.rows, node.answer.rowCount);
    w.count += node.answer.rowCount;
  }
  std::string().swap(node.answer.rows);
  node.answer.rowCount = 0;
}

// `node` is the walk's from now on and no longer ahead. Takes the lock only
// to let the workers go on.
void takeFromAhead(Walk& w, Node& node) {
  // What workers took from the budget while they read counts too.
  if (w.bytesAhead >= kBudget) {
    w.budgetFull = true;
  }
  const std::size_t ahead = w.bytesAhead -= node.charged;
  node.charged = 0;
  if ((w.budgetFull && ahead <= kBudgetResumes) || w.memoryShort) {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.budgetFull = false;
      w.memoryShort = false;
    }
    w.workToDo.notify_all();
  }
}

// The walk's answer for subdirectory `i` of `parent`: a worker's, waited for
// while it is read, or the walk's own. Files are reported either way.
// `answered` tells whether a worker's reading answered it, whole or in part.
Node& obtain(Walk& w, Node& parent, std::uint32_t i, bool* answered) {
  // A directory that a worker has read is the walk's without the lock: the
  // worker is done with it, and others touch only what begins its
  // subdirectories.
  Node* const read = parent.children[i].load(std::memory_order_acquire);
  if (read != nullptr && read->state.load(std::memory_order_acquire) == State::kReady) {
    read->state.store(State::kWalks, std::memory_order_relaxed);
    takeFromAhead(w, *read);
    reportKept(w, *read);
    *answered = true;
    return *read;
  }
  std::unique_ptr<Node> made;
  std::unique_lock<std::mutex> lock(w.mutex);
  // A node for it is made outside the lock; a worker may begin it meanwhile.
  while (parent.children[i].load() == nullptr && made == nullptr) {
    lock.unlock();
    made.reset(withMemory(w, [] { return new Node; }));
    lock.lock();
  }
  Node* node = parent.children[i].load();
  State state = State::kWalks;
  const bool begun = node != nullptr;
  if (!begun) {
    node = beginChild(w, parent, i, made.release());
  } else {
    if (node->state == State::kReading) {
      node->wanted.store(true, std::memory_order_relaxed);
      w.waitedFor = node;
      w.answered.wait(lock, [node] { return node->state != State::kReading; });
      w.waitedFor = nullptr;
    }
    state = node->state;
    node->state = State::kWalks;
  }
  lock.unlock();
  if (begun) {
    takeFromAhead(w, *node);
  }
  *answered = state == State::kReady || state == State::kHandedOver;
  if (*answered) {
    reportKept(w, *node);
  }
  if (state != State::kReady) {
    readOnWalk(w, *node, w.search.pattern);
    publish(w, *node);
  }
  return *node;
}

// The walk is done with `node` and everything below it.
void leave(Walk& w, Node& node) {
  if (&node != &w.top) {
    node.parent->children[node.index].store(nullptr, std::memory_order_relaxed);
    delete &node;
  }
}

// Starts workers until `count` have been started, as far as the system
// gives threads.
void startWorkers(Walk& w, int count) {
  const bool first = w.workers.empty();
  while (static_cast<int>(w.workers.size()) < count && w.workers.size() < w.slots.size()) {
    WorkerThread thread;
    if (!startWorker(&thread, work, &w.slots[w.workers.size()])) {
      w.slots.resize(w.workers.size());  // no more
      break;
    }
    w.workers.push_back(thread);
  }
  std::unique_lock<std::mutex> lock(w.mutex);
  w.answered.wait(lock, [&w] { return w.ready == static_cast<int>(w.workers.size()); });
  w.active = static_cast<int>(w.workers.size());
  if (first && !w.workers.empty()) {
    // The walk went alone so far: what its chain has left to begin is the
    // workers' now.
    for (Node* node : w.chain) {
      if (!node->queued && node->nextToBegin < node->answer.subdirectories.size()) {
        enqueue(w, *node);
      }
    }
  }
}

// Makes room for as many workers as may pay, and starts those that may read
// at first.
void prepareWorkers(Walk& w, int cpus) {
  if (cpus <= 0) {
    return;
  }
  const int most = mostWorkers(cpus);
  try {
    w.slots.reserve(static_cast<std::size_t>(most));
    w.workers.reserve(static_cast<std::size_t>(most));
  } catch (const std::bad_alloc&) {
    w.slots = std::vector<Walk::Slot>();
    return;
  }
  for (int i = 0; i < most; ++i) {
    w.slots.push_back(Walk::Slot{&w, i});
  }
  w.tuning = startTuning(cpus, most);
  startWorkers(w, w.tuning.active);
  w.tuning.active = w.active;
  w.windowStart = std::chrono::steady_clock::now();
  w.windowCpu = threadCpuNanoseconds();
}

// Counts a directory the walk has visited, `answered` when a worker had read
// it, and, at the end of each window, lets as many workers read as the
// tuning decides.
void tune(Walk& w, bool answered) {
  if (w.slots.empty()) {
    return;
  }
  ++w.window.visits;
  w.window.answered += answered ? 1 : 0;
  if ((w.window.visits & 15) != 0) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  w.window.seconds = std::chrono::duration<double>(now - w.windowStart).count();
  if (!windowEnds(w.tuning, w.window)) {
    return;
  }
  const long long cpu = threadCpuNanoseconds();
  if (w.active == 0) {
    // The walk alone: its own thread tells whether its reads wait.
    w.window.readingNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - w.windowStart).count();
    w.window.computingNanoseconds = cpu - w.windowCpu;
    w.readingNanoseconds.store(0, std::memory_order_relaxed);
    w.computingNanoseconds.store(0, std::memory_order_relaxed);
  } else {
    w.window.readingNanoseconds = w.readingNanoseconds.exchange(0, std::memory_order_relaxed);
    w.window.computingNanoseconds = w.computingNanoseconds.exchange(0, std::memory_order_relaxed);
  }
  w.tuning.most = static_cast<int>(w.slots.size());
  int wanted = decide(w.tuning, w.window);
  w.window = TuningWindow{};
  w.windowStart = now;
  w.windowCpu = cpu;
  if (wanted != w.active) {
    if (wanted > static_cast<int>(w.workers.size())) {
      startWorkers(w, wanted);
      wanted = std::min(wanted, w.active);
    }
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.active = wanted;
    }
    w.workToDo.notify_all();
  }
  w.tuning.active = w.active;
}

}  // namespace

int readAheadCpus() {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) == 0) {
    return 1;
  }
  int cpus = 0;
  for (; processMask != 0; processMask &= processMask - 1) {
    ++cpus;
  }
  return std::clamp(cpus, 1, kMostCpus);
}

int walk(FileSearch& search, FileCollector& collector, int cpus) {
  Walk w(search, collector);
  char* const name = fileNamePart(search.path);
  Node& top = w.top;
  const std::size_t typedLength = static_cast<std::size_t>(name - search.path);
  std::memcpy(w.topDirectory, search.path, typedLength);
  makeTopLevel(top.level, w.topDirectory, typedLength);
  copyBounded(w.topComponent, MAX_PATH, name);
  w.reader.path = search.path;
  w.reader.typedLength = typedLength;
  w.reader.patternLength = search.patternLength;
  w.reader.memo = std::make_unique<DirectoryMemo>();
  // A search that reads ahead for none still examines on every CPU: its one
  // directory may be huge.
  w.reader.examiners = std::min(cpus > 0 ? cpus : readAheadCpus(), kMostExaminers);
  // Each level adds a name and a '/' to the search path: the chain is never
  // longer than this.
  w.chain.reserve(MAX_PATH / 2 + 1);

  readOnWalk(w, top, w.topComponent);
  // Workers only for a walk that goes below the top.
  if (!top.answer.subdirectories.empty()) {
    prepareWorkers(w, cpus);
  }
  publish(w, top);
  w.chain.push_back(&top);
  while (!w.chain.empty()) {
    Node& node = *w.chain.back();
    if (node.nextToVisit == node.answer.subdirectories.size()) {
      w.chain.pop_back();
      leave(w, node);
      continue;
    }
    bool answered = false;
    w.chain.push_back(&obtain(w, node, node.nextToVisit++, &answered));
    tune(w, answered);
  }
  return w.count;
}
