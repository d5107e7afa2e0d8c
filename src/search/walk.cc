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

#include "search/path_text.h"
#include "search/read_directory.h"
#include "search/walk_rules.h"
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
// A walk begins with a worker for each CPU, up to kMostCpus, and with none on
// one CPU. Where the searches wait rather than compute (a share, a cold disk)
// more of them in flight pay: the walk then lets up to kWorkersPerCpu times
// as many work, at least kFewestMostInFlight whatever the CPUs (on one CPU,
// too, the reads then overlap their waits), and up to kMostInFlight. Where the
// platform serialises them, fewer.
constexpr int kMostCpus = 32;
// The walk's own reads examine a huge directory's entries on a thread for
// each CPU, up to this many; its workers' reads on one each.
constexpr int kMostExaminers = 16;
constexpr int kWorkersPerCpu = 4;
constexpr int kFewestMostInFlight = 32;
constexpr int kMostInFlight = 64;
// How the walk tunes that number: in each window of this length it looks at
// how much of their time the workers' reads spent computing, or, while none
// may work, how much of the window the walk's own thread did. Where that is
// less than half, the reads wait on something, and it tries more of them in
// flight: it keeps changing their number in the same direction while the
// directories it visits a window rise, and turns when they fall. Where the
// reads compute, it keeps to one a CPU, and to none on one CPU.
constexpr std::chrono::milliseconds kWindow{10};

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
  WalkLevel level;
  std::size_t directoryLength = 0;
  char directory[MAX_PATH];  // its directory part, as the walk writes it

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

  // The walk's own: how it tunes `active`.
  std::chrono::steady_clock::time_point windowStart;
  long visitsInWindow = 0;
  double lastRate = 0;
  int lastChange = 0;       // +1 more workers, -1 fewer, 0 the same
  int computing = 0;        // the workers where the reads compute: one a CPU, none on one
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
  const char* name = parent.answer.subdirectoryName(subdirectory);
  const std::size_t length = std::strlen(name);
  // The walk rules let in only a subdirectory whose search path fits.
  std::memcpy(node->directory, parent.directory, parent.directoryLength);
  std::memcpy(node->directory + parent.directoryLength, name, length);
  node->directoryLength = parent.directoryLength + length + 1;
  node->directory[node->directoryLength - 1] = '/';
  node->parent = &parent;
  node->index = i;
  node->depth = parent.depth + 1;
  node->level.parent = &parent.level;
  node->level.directory = node->directory;
  node->level.directoryLength = node->directoryLength;
  node->level.belowLink = parent.level.belowLink || subdirectory.link;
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

// A worker reads `node`'s directory and keeps what it finds: kComplete when
// its answer is complete, kHandedOver when it gave its match to the walk,
// which waits for it, and otherwise how it ended, for the walk to read it.
ReadEnd readAhead(Walk& w, Reader& reader, Node& node, Allowance& allowance) {
  std::memcpy(reader.path, node.directory, node.directoryLength);
  const FileSink sink = workerSink(w.collector, allowance, w.giveUp, node.wanted);
  const DirectoryToRead directory{node.directoryLength, w.search.pattern, node.level};
  const ReadResult matched = readMatch(reader, directory, sink, node.answer);
  // A directory that cannot be opened is so for the walk too: its answer is
  // complete, and empty.
  const bool descends = descentFollows(matched);
  if (matched.end != ReadEnd::kComplete && descends) {
    return matched.end;
  }
  if (descends &&
      readsDescent(w.search.recursive, node.directoryLength + std::strlen(directory.component))) {
    const ReadResult descended = readDescent(reader, directory, sink, node.answer, false);
    if (descended.end != ReadEnd::kComplete) {
      return descended.end;
    }
  }
  node.answer.shrink();
  return makeChildren(node) ? ReadEnd::kComplete : ReadEnd::kFailed;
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
    const ReadEnd end = readAhead(w, reader, *node, allowance);
    const bool ready = end == ReadEnd::kComplete;
    const bool handed = end == ReadEnd::kHandedOver;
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

// Memory ran out on the walk's thread: what the read-ahead holds gives way.
// The workers go, with all they kept, and the walk reads on alone as on one
// CPU, its own searches examining on its thread alone.
void goAlone(Walk& w) {
  letWorkersGo(w);
  w.reader.examiners = 1;
}

// Runs `call` on the walk's thread. When memory runs out there while workers
// read ahead, the walk goes alone, and `call` runs once more.
template <typename Call>
auto withMemory(Walk& w, Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    if (w.workers.empty()) {
      throw;
    }
  }
  goAlone(w);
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
  if (node.directoryLength == 0) {
    w.collector.cannotRead(".", error);
    return;
  }
  char path[MAX_PATH];
  std::memcpy(path, node.directory, node.directoryLength);
  path[node.directoryLength] = '\0';
  w.collector.cannotRead(path, error);
}

// The walk reads `node`'s directory itself, reporting its files as it finds
// them. A search that fails for a lack of resources while workers read ahead
// is made once more, with them held back and idle, or gone if it was memory
// that ran out; a match only if it could not begin, for files that were
// reported are never reported again. Where memory runs out partway through
// a match, the walk goes alone, and the match goes on from where it stopped,
// once more. Otherwise a read is taken as far as it went: memory that ran out
// ends the walk, as on one CPU, and any other failure but one passed over is
// told, the first of the directory's, once it is read.
void readOnWalk(Walk& w, Node& node, const char* component) {
  std::memcpy(w.search.path, node.directory, node.directoryLength);
  const FileSink sink = walkSink(w.collector, w.count);
  const DirectoryToRead directory{node.directoryLength, component, node.level};
  bool lastTry = w.workers.empty();
  DWORD unread = 0;  // the first error to tell of
  // A read that is not made again: memory that ran out ends the walk, and
  // the first other failure but one passed over is told.
  const auto settle = [&unread](const ReadResult& result) {
    if (result.end != ReadEnd::kFailed) {
      return;
    }
    switch (failureOf(result.error)) {
      case Failure::kNone:
      case Failure::kPassedOver:
        return;
      case Failure::kShortOfResources:
        if (isLackOfMemory(result.error)) {
          throw std::bad_alloc();
        }
        break;
      case Failure::kTold:
        break;
    }
    if (unread == 0) {
      unread = result.error;
    }
  };
  // Whether a read that ended with `result` is made again.
  const auto makeAgain = [&lastTry](const ReadResult& result) {
    return !lastTry && result.end == ReadEnd::kFailed &&
           failureOf(result.error) == Failure::kShortOfResources;
  };
  // Reads what is left of the directory: the match, unless it has begun,
  // then the descent. Returns the failure to make the rest again for, or
  // kComplete.
  bool matched = false;
  bool descends = readsDescent(w.search.recursive, node.directoryLength + std::strlen(component));
  const auto read = [&]() -> ReadResult {
    if (!matched) {
      ReadResult match = readMatch(w.reader, directory, sink, node.answer);
      if (!match.begun && makeAgain(match)) {
        return match;
      }
      if (node.answer.open != nullptr) {
        // Memory ran out partway, and the match cannot be made again: the
        // walk goes alone, and the match goes on from where it stopped, once
        // more. (The platform's search has let its large fetch go too.)
        goAlone(w);
        lastTry = true;
        match = readMatch(w.reader, directory, sink, node.answer);
      }
      node.answer.open.reset();  // one that does not go on is let go
      matched = true;
      descends = descends && descentFollows(match);
      settle(match);
    }
    if (descends) {
      const ReadResult descent = readDescent(w.reader, directory, sink, node.answer, lastTry);
      if (makeAgain(descent)) {
        return descent;
      }
      settle(descent);
    }
    return {};
  };
  const ReadResult retry = read();
  if (retry.end != ReadEnd::kComplete) {
    // Once more, the last time: with the workers gone where memory ran out,
    // and held back otherwise.
    lastTry = true;
    drop(node.answer);
    if (isLackOfMemory(retry.error)) {
      goAlone(w);
      read();
    } else {
      const HoldBack idle(w);
      read();
    }
  }
  tellLost(w.collector, node.answer);
  if (unread != 0) {
    tellUnread(w, node, unread);
  }
  node.answer.shrink();
  withMemory(w, [&node] {
    if (!makeChildren(node)) {
      throw std::bad_alloc();
    }
  });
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
Node& obtain(Walk& w, Node& parent, std::uint32_t i) {
  // A directory that a worker has read is the walk's without the lock: the
  // worker is done with it, and others touch only what begins its
  // subdirectories.
  Node* const read = parent.children[i].load(std::memory_order_acquire);
  if (read != nullptr && read->state.load(std::memory_order_acquire) == State::kReady) {
    read->state.store(State::kWalks, std::memory_order_relaxed);
    takeFromAhead(w, *read);
    reportKept(w, *read);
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
  if (state == State::kReady || state == State::kHandedOver) {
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

// Makes room for a worker for each of `cpus` CPUs and for as many more as may
// pay, and starts those for the CPUs, none on one.
void prepareWorkers(Walk& w, int cpus) {
  if (cpus <= 0) {
    return;
  }
  const int most = std::clamp(cpus * kWorkersPerCpu, kFewestMostInFlight, kMostInFlight);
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
  w.computing = cpus > 1 ? cpus : 0;
  startWorkers(w, w.computing);
  w.windowStart = std::chrono::steady_clock::now();
  w.windowCpu = threadCpuNanoseconds();
}

// Counts a directory the walk has visited and, at the end of each window,
// tunes how many workers may search at once. After the first window it tries
// half as many again; it goes on in the direction of its last change while
// the walk visits clearly more directories a window for it, goes back when it
// visits clearly fewer, and otherwise stays.
void tune(Walk& w) {
  if (w.slots.empty() || (++w.visitsInWindow & 15) != 0) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto elapsed = now - w.windowStart;
  if (elapsed < kWindow) {
    return;
  }
  const double rate =
      static_cast<double>(w.visitsInWindow) / std::chrono::duration<double>(elapsed).count();
  w.windowStart = now;
  w.visitsInWindow = 0;
  long long reading = w.readingNanoseconds.exchange(0, std::memory_order_relaxed);
  long long computing = w.computingNanoseconds.exchange(0, std::memory_order_relaxed);
  const long long cpu = threadCpuNanoseconds();
  const int active = w.active;  // only the walk changes it
  if (active == 0) {
    // The walk alone: its own thread tells whether its reads wait.
    reading = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    computing = cpu - w.windowCpu;
  }
  w.windowCpu = cpu;
  const bool waiting = reading > 0 && computing * 2 < reading;
  int change = 0;
  if (!waiting) {
    change = active > w.computing ? -1 : 0;
  } else if (w.lastChange == 0) {
    change = 1;
  } else if (rate > w.lastRate * 1.05) {
    change = w.lastChange;
  } else if (rate < w.lastRate * 0.95) {
    change = -w.lastChange;
  }
  w.lastRate = rate;
  const int most = static_cast<int>(w.slots.size());
  int wanted = change > 0   ? active + std::max(1, (active + 1) / 2)
               : change < 0 ? active - (active + 2) / 3
                            : active;
  // Where the reads wait, one works at least; where they compute, one a CPU.
  wanted = std::clamp(wanted, waiting ? 1 : 0, most);
  if (!waiting && wanted < w.computing && active >= w.computing) {
    wanted = w.computing;
  }
  w.lastChange = wanted > active ? 1 : wanted < active ? -1 : 0;
  if (wanted == active) {
    return;
  }
  if (wanted > static_cast<int>(w.workers.size())) {
    startWorkers(w, wanted);
    wanted = w.active < wanted ? w.active : wanted;
  }
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.active = wanted;
  }
  w.workToDo.notify_all();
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
  top.directoryLength = static_cast<std::size_t>(name - search.path);
  std::memcpy(top.directory, search.path, top.directoryLength);
  copyBounded(w.topComponent, MAX_PATH, name);
  top.level.directory = top.directory;
  top.level.directoryLength = top.directoryLength;
  w.reader.path = search.path;
  w.reader.typedLength = top.directoryLength;
  w.reader.patternLength = search.patternLength;
  w.reader.memo = std::make_unique<DirectoryMemo>();
  // A search that reads ahead for none still examines on every CPU: its one
  // directory may be huge.
  w.reader.examiners = std::min(cpus > 0 ? cpus : readAheadCpus(), kMostExaminers);
  // Each level adds a name and a '/' to the search path: the chain is never
  // longer than this.
  w.chain.reserve(MAX_PATH / 2 + 1);

  // Started first, so that the top's own searches, too, are made again when
  // the workers left them short of resources.
  prepareWorkers(w, cpus);
  readOnWalk(w, top, w.topComponent);
  publish(w, top);
  w.chain.push_back(&top);
  while (!w.chain.empty()) {
    Node& node = *w.chain.back();
    if (node.nextToVisit == node.answer.subdirectories.size()) {
      w.chain.pop_back();
      leave(w, node);
      continue;
    }
    w.chain.push_back(&obtain(w, node, node.nextToVisit++));
    tune(w);
  }
  return w.count;
}
