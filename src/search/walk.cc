// The walk: the loop over the frontier, and how it meets its parts.
//
// - The loop (here) visits the directories in the walk's order: it takes the
//   next subdirectory of the innermost directory of the chain that has one
//   left (obtain), reports its files and adds it to the chain; a directory
//   with none left leaves it. The read of a node is here too (readNode),
//   the walk's own (readOnWalk) and a worker's (readAhead) alike: the match,
//   the descent and the children, each read followed by the step that
//   directory_read_steps.h decides.
// - The nodes (walk_node.h) are the directories from the moment the walk or
//   a worker begins one until the walk is done with it; each carries its
//   level of the loop check (loop_check.h).
// - The workers (walk_workers.h) read ahead of the loop what it will need
//   first: the read-ahead queue (read_ahead_queue.h) holds the nodes with
//   subdirectories nobody has begun, in the walk's order, and the budget
//   (read_ahead_budget.h) bounds what they keep. A worker reads a node with
//   readAhead, here. The loop takes a worker's answer when it comes to that
//   directory, waits for one that is being read, and reads itself a
//   directory that nobody has begun or that a worker gave back.
// - The tuning (walk_tuning.h) decides, from what the loop measured over a
//   window (tuning_meter.h), how many workers may read.
#include "search/walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "search/directory_read_steps.h"
#include "search/loop_check.h"
#include "search/path_text.h"
#include "search/read_directory.h"
#include "search/tuning_meter.h"
#include "search/volume_stamps.h"
#include "search/walk_node.h"
#include "search/walk_rules.h"
#include "search/walk_tuning.h"
#include "search/walk_workers.h"

struct Walk {
  const WalkSearch& search;
  FileCollector& collector;
  char topDirectory[MAX_PATH];  // the directory part as typed, the top's
  char topComponent[MAX_PATH];  // the final component as typed, which the top matches
  int count = 0;
  Reader reader;  // the walk's own, on the search's path buffer
  Node top;
  // The frontier: the directories from the top to the one the walk is in.
  std::vector<Node*> chain;
  Workers workers;

  Walk(const WalkSearch& s, char* path, FileCollector& c)
      : search(s), collector(c), reader{path, s, {}, nullptr} {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {
    stopWorkers(workers);
    freeSpent(workers);
    freeBelow(top);
  }
};

namespace {

// A link or a junction may lead to another volume, whose stamps may take
// another offset than its parent's: whoever reads its directory asks before
// its first file.
void askVolume(WalkLevel& level) {
  if (level.link) {
    level.stamps = stampsOfVolume(level);
  }
}

// The workers go for good, and what they read ahead with them: the walk is
// short of memory. The nodes of the chain stay.
void letWorkersGo(Walk& w) {
  letGo(w.workers, w.chain);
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
    if (w.workers.threads.empty()) {
      throw;
    }
  }
  goAlone(w);
  return call();
}

// Tells the collector that `node`'s directory could not be read, for
// `error`: once, from the walk's own reading, in the walk's order.
void tellUnread(Walk& w, const Node& node, DWORD error) {
  if (node.level.directoryLength == 0) {
    w.collector.cannotRead(".", error);
    return;
  }
  char path[MAX_PATH];
  writeDirectory(node.level, path);
  path[node.level.directoryLength] = '\0';
  w.collector.cannotRead(path, error);
}

// Reads `node`'s directory with `reader`, where the sink says, a worker's
// read or the walk's own: the match of `component`, then the descent, step by
// step as directory_read_steps.h decides, then room for the nodes of its
// subdirectories. kComplete when its answer is complete; a worker's read
// otherwise ends as its read did (kHandedOver when it gave its match to the
// walk, which waits for it), for the walk to read it. The walk's own reports
// its files as it finds them, and ends the walk where memory runs out.
ReadEnd readNode(Walk& w, Reader& reader, Node& node, const char* component, const FileSink& sink) {
  askVolume(node.level);
  writeDirectory(node.level, reader.path);
  const DirectoryToRead directory{node.level.directoryLength, component, node.level};
  const bool descends =
      readsDescent(w.search.recursive, node.level.directoryLength + std::strlen(component));
  DirectoryRead read =
      sink.onWalk ? walkRead(descends, !w.workers.threads.empty()) : workerRead(descends);
  std::optional<HoldBack> idle;  // while the walk makes a read again held back
  while (read.step != ReadStep::kDone) {
    switch (read.step) {
      case ReadStep::kMatch:
        matchRead(read, readMatch(reader, directory, sink, node.answer));
        break;
      case ReadStep::kMatchResumedAlone: {
        goAlone(w);
        const ReadResult match = readMatch(reader, directory, sink, node.answer);
        node.answer.open.reset();  // one that does not go on is let go
        matchResumedAlone(read, match);
        break;
      }
      case ReadStep::kDescent:
        descentRead(read, readDescent(reader, directory, sink, node.answer, read.lastTry));
        break;
      case ReadStep::kMadeAgainHeldBack:
        release(node.answer);
        idle.emplace(w.workers);
        madeAgain(read);
        break;
      case ReadStep::kMadeAgainAlone:
        idle.reset();
        release(node.answer);
        goAlone(w);
        madeAgain(read);
        break;
      case ReadStep::kMemoryRanOut:
        throw std::bad_alloc();
      case ReadStep::kTold:
        idle.reset();
        tellLost(w.collector, node.answer);
        if (read.unread != 0) {
          tellUnread(w, node, read.unread);
        }
        told(read);
        break;
      case ReadStep::kDone:
        break;
    }
  }
  if (read.end != ReadEnd::kComplete) {
    return read.end;
  }
  node.answer.shrink();
  if (!sink.onWalk) {
    return makeChildren(node) ? ReadEnd::kComplete : ReadEnd::kFailed;
  }
  withMemory(w, [&node] {
    if (!makeChildren(node)) {
      throw std::bad_alloc();
    }
  });
  return ReadEnd::kComplete;
}

// The walk reads `node`'s directory itself, reporting its files as it finds
// them.
void readOnWalk(Walk& w, Node& node, const char* component) {
  readNode(w, w.reader, node, component, walkSink(w.collector, w.count));
}

// The most memory of a worker's rows that a node the walk has taken keeps
// until the node is freed, by a worker (passOn): each directory of a chain
// has a few rows.
constexpr std::size_t kRowsKept = 1024;

// Reports the files that a worker kept for `node`, their rows prepared, and
// lets them go.
void reportKept(Walk& w, Node& node) {
  if (node.answer.rowCount != 0) {
    w.collector.addPrepared(node.answer.rows, node.answer.rowCount);
    w.count += node.answer.rowCount;
  }
  if (node.answer.rows.capacity() <= kRowsKept && !w.workers.threads.empty()) {
    node.answer.rows.clear();
  } else {
    release(node.answer.rows);
  }
  node.answer.rowCount = 0;
}

// The walk's answer for subdirectory `i` of `parent`: a worker's, waited for
// while it is read, or the walk's own. Files are reported either way.
// `answered` tells whether a worker's reading answered it, whole or in part.
Node& obtain(Walk& w, Node& parent, std::uint32_t i, bool* answered) {
  // A directory that a worker has read is the walk's without the lock: the
  // worker is done with it, and others touch only what begins its
  // subdirectories.
  Node* const read = parent.children[i].load(std::memory_order_acquire);
  if (read != nullptr && read->state.load(std::memory_order_acquire) == Node::State::kReady) {
    read->state.store(Node::State::kWalks, std::memory_order_relaxed);
    takeFromAhead(w.workers, *read);
    reportKept(w, *read);
    *answered = true;
    return *read;
  }
  std::unique_ptr<Node> made;
  std::unique_lock<std::mutex> lock(w.workers.mutex);
  // A node for it is made outside the lock; a worker may begin it meanwhile.
  while (parent.children[i].load() == nullptr && made == nullptr) {
    lock.unlock();
    made.reset(withMemory(w, [] { return new Node; }));
    lock.lock();
  }
  Node* node = parent.children[i].load();
  Node::State state = Node::State::kWalks;
  const bool begun = node != nullptr;
  if (!begun) {
    node = beginChild(w.workers.locked, parent, i, made.release());
  } else {
    if (node->state == Node::State::kReading) {
      node->wanted.store(true, std::memory_order_seq_cst);  // before its state is looked at
      w.workers.locked.waitedFor = node;
      w.workers.answered.wait(lock, [node] { return node->state != Node::State::kReading; });
      w.workers.locked.waitedFor = nullptr;
    }
    state = node->state;
    node->state = Node::State::kWalks;
  }
  lock.unlock();
  if (begun) {
    takeFromAhead(w.workers, *node);
  }
  *answered = state == Node::State::kReady || state == Node::State::kHandedOver;
  if (*answered) {
    reportKept(w, *node);
  }
  if (state != Node::State::kReady) {
    readOnWalk(w, *node, w.search.pattern);
    publish(w.workers, *node);
  }
  return *node;
}

// The walk is done with `node` and everything below it: a node is its
// parent's, and the top, which has none, the walk's. The worker that read
// it, if any, frees it.
void leave(Walk& w, Node& node) {
  if (Node* const parent = node.parent) {
    parent->children[node.index].store(nullptr, std::memory_order_relaxed);
    passOn(w.workers, node);
  }
}

// Makes room for as many workers as may pay, and starts those that may read
// at first.
void prepareWorkers(Walk& w, int cpus) {
  if (cpus <= 0) {
    return;
  }
  const int most = mostWorkers(cpus);
  Workers& workers = w.workers;
  workers.walk = &w;
  workers.search = &w.search;
  if (!makeRoom(workers, most)) {
    return;
  }
  workers.tuning = startTuning(cpus, most);
  startWorkers(workers, workers.tuning.active, w.chain);
  startMeter(workers.meter);
}

// Counts a directory the walk has visited, `answered` when a worker had read
// it, and, at the end of each window, lets as many workers read as the
// tuning decides.
void tune(Walk& w, bool answered) {
  Workers& workers = w.workers;
  Tuning& tuning = workers.tuning;
  TuningWindow window;
  // Only the walk changes how many are active: it reads them without the lock.
  const int active = tuning.active;
  if (workers.slots.empty() || !countVisit(workers.meter, tuning, answered, active == 0, &window)) {
    return;
  }
  tuning.most = static_cast<int>(workers.slots.size());
  int wanted = decide(tuning, window);
  if (wanted != active) {
    if (wanted > static_cast<int>(workers.threads.size())) {
      startWorkers(workers, wanted, w.chain);
      wanted = std::min(wanted, tuning.active);
    }
    setActive(workers, wanted);
  }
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
  return cpusToReadAheadFor(cpus);
}

int walk(const WalkSearch& search, char* path, FileCollector& collector, int cpus) {
  Walk w(search, path, collector);
  Node& top = w.top;
  std::memcpy(w.topDirectory, path, search.typedLength);
  makeTopLevel(top.level, w.topDirectory, search.typedLength);
  // The volume of the pattern's directory, for its files and those below it.
  top.level.stamps = stampsOfVolume(top.level);
  copyBounded(w.topComponent, MAX_PATH, path + search.typedLength);
  w.reader.memo = std::make_unique<DirectoryMemo>();
  // A search that reads ahead for none still examines on every CPU: its one
  // directory may be huge.
  w.reader.examiners = walkExaminers(cpus > 0 ? cpus : readAheadCpus());
  // Each level adds a name and a separator to the search path: the chain is never
  // longer than this.
  w.chain.reserve(MAX_PATH / 2 + 1);

  // Started first, so that the top's own searches, too, are made again when
  // the workers left them short of resources.
  prepareWorkers(w, cpus);
  readOnWalk(w, top, w.topComponent);
  publish(w.workers, top);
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

ReadEnd readAhead(Walk& w, Reader& reader, Node& node, Allowance& allowance) {
  return readNode(w, reader, node, w.search.pattern,
                  workerSink(w.collector, allowance, w.workers.giveUp, node.wanted));
}
