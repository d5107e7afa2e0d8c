// The walk: the loop over the frontier, and how it meets its parts.
//
// - The loop (here) visits the directories in the walk's order: it takes the
//   next subdirectory of the innermost directory of the chain that has one
//   left (obtain), reports its files and adds it to the chain; a directory
//   with none left leaves it. The walk's own reads are here too
//   (readOnWalk), with what it does when they fail.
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
#include <string>
#include <vector>

#include "search/loop_check.h"
#include "search/path_text.h"
#include "search/read_directory.h"
#include "search/tuning_meter.h"
#include "search/volume_stamps.h"
#include "search/walk_node.h"
#include "search/walk_rules.h"
#include "search/walk_tuning.h"
#include "search/walk_workers.h"

namespace {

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
  Tuning tuning;  // the walk's own

  Walk(const WalkSearch& s, FileCollector& c) : search(s), collector(c) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {
    stopWorkers(workers);
    freeBelow(top);
  }
};

// A link or a junction may lead to another volume, whose stamps may take
// another offset than its parent's: whoever reads its directory asks before
// its first file.
void askVolume(WalkLevel& level) {
  if (level.link) {
    level.stamps = stampsOfVolume(level);
  }
}

// A worker reads `node`'s directory and keeps what it finds: kComplete when
// its answer is complete, kHandedOver when it gave its match to the walk,
// which waits for it, and otherwise how it ended, for the walk to read it.
ReadEnd readAhead(Walk& w, Reader& reader, Node& node, Allowance& allowance) {
  askVolume(node.level);
  writeDirectory(node.level, reader.path);
  const FileSink sink = workerSink(w.collector, allowance, w.workers.giveUp, node.wanted);
  const DirectoryToRead directory{node.level.directoryLength, w.search.pattern, node.level};
  const ReadResult matched = readMatch(reader, directory, sink, node.answer);
  // A directory that cannot be opened is so for the walk too: its answer is
  // complete, and empty.
  const bool descends = descentFollows(matched);
  if (matched.end != ReadEnd::kComplete && descends) {
    return matched.end;
  }
  if (descends && readsDescent(w.search.recursive,
                               node.level.directoryLength + std::strlen(directory.component))) {
    const ReadResult descended = readDescent(reader, directory, sink, node.answer, false);
    if (descended.end != ReadEnd::kComplete) {
      return descended.end;
    }
  }
  node.answer.shrink();
  return makeChildren(node) ? ReadEnd::kComplete : ReadEnd::kFailed;
}

ReadEnd readAheadFor(void* walk, Reader& reader, Node& node, Allowance& allowance) {
  return readAhead(*static_cast<Walk*>(walk), reader, node, allowance);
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

// The walk reads `node`'s directory itself, reporting its files as it finds
// them. A search that fails for a lack of resources while workers read ahead
// is made once more, with them held back and idle, or gone if it was memory
// that ran out (then or on that try); a match only if it could not begin, for files that were
// reported are never reported again. Where memory runs out partway through
// a match, the walk goes alone, and the match goes on from where it stopped,
// once more. Otherwise a read is taken as far as it went: memory that ran out
// ends the walk, as on one CPU, and any other failure but one passed over is
// told, the first of the directory's, once it is read.
void readOnWalk(Walk& w, Node& node, const char* component) {
  askVolume(node.level);
  writeDirectory(node.level, w.search.path);
  const FileSink sink = walkSink(w.collector, w.count);
  const DirectoryToRead directory{node.level.directoryLength, component, node.level};
  bool lastTry = w.workers.threads.empty();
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
  // Whether a read that ended with `result` is made again: once more for
  // any lack of resources, and where memory runs out on that last try too
  // while workers still hold theirs, once again with them gone.
  const auto makeAgain = [&lastTry, &w](const ReadResult& result) {
    return result.end == ReadEnd::kFailed &&
           failureOf(result.error) == Failure::kShortOfResources &&
           (!lastTry || (isLackOfMemory(result.error) && !w.workers.threads.empty()));
  };
  // Reads what is left of the directory: the match, unless it has begun,
  // then the descent. Returns the failure to make the rest again for, or
  // kComplete.
  bool matched = false;
  bool descends =
      readsDescent(w.search.recursive, node.level.directoryLength + std::strlen(component));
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
  // Made again with the workers gone where memory ran out, and held back
  // otherwise; what is made again the last time is taken as far as it goes.
  for (ReadResult retry = read(); retry.end != ReadEnd::kComplete;) {
    lastTry = true;
    release(node.answer);
    if (isLackOfMemory(retry.error)) {
      goAlone(w);
      retry = read();
    } else {
      const HoldBack idle(w.workers);
      retry = read();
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

// Reports the files that a worker kept for `node`, their rows prepared, and
// lets them go.
void reportKept(Walk& w, Node& node) {
  if (node.answer.rowCount != 0) {
    w.collector.addPrepared(node.answer.rows, node.answer.rowCount);
    w.count += node.answer.rowCount;
  }
  release(node.answer.rows);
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
  if (read != nullptr && read->state.load(std::memory_order_acquire) == State::kReady) {
    read->state.store(State::kWalks, std::memory_order_relaxed);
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
  State state = State::kWalks;
  const bool begun = node != nullptr;
  if (!begun) {
    node = beginChild(w.workers.locked, parent, i, made.release());
  } else {
    if (node->state == State::kReading) {
      node->wanted.store(true, std::memory_order_seq_cst);  // before its state is looked at
      w.workers.locked.waitedFor = node;
      w.workers.answered.wait(lock, [node] { return node->state != State::kReading; });
      w.workers.locked.waitedFor = nullptr;
    }
    state = node->state;
    node->state = State::kWalks;
  }
  lock.unlock();
  if (begun) {
    takeFromAhead(w.workers, *node);
  }
  *answered = state == State::kReady || state == State::kHandedOver;
  if (*answered) {
    reportKept(w, *node);
  }
  if (state != State::kReady) {
    readOnWalk(w, *node, w.search.pattern);
    publish(w.workers, *node);
  }
  return *node;
}

// The walk is done with `node` and everything below it: a node is its
// parent's, and the top, which has none, the walk's.
void leave(Node& node) {
  if (Node* const parent = node.parent) {
    parent->children[node.index].store(nullptr, std::memory_order_relaxed);
    delete &node;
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
  workers.read = readAheadFor;
  workers.walk = &w;
  workers.typedLength = w.reader.typedLength;
  workers.patternLength = w.reader.patternLength;
  if (!makeRoom(workers, most)) {
    return;
  }
  w.tuning = startTuning(cpus, most);
  startWorkers(workers, w.tuning.active, w.chain);
  w.tuning.active = workers.locked.active;
  startMeter(workers.meter);
}

// Counts a directory the walk has visited, `answered` when a worker had read
// it, and, at the end of each window, lets as many workers read as the
// tuning decides.
void tune(Walk& w, bool answered) {
  Workers& workers = w.workers;
  TuningWindow window;
  // Only the walk changes how many are active.
  const int active = workers.locked.active;
  if (workers.slots.empty() ||
      !countVisit(workers.meter, w.tuning, answered, active == 0, &window)) {
    return;
  }
  w.tuning.most = static_cast<int>(workers.slots.size());
  int wanted = decide(w.tuning, window);
  if (wanted != active) {
    if (wanted > static_cast<int>(workers.threads.size())) {
      startWorkers(workers, wanted, w.chain);
      wanted = std::min(wanted, workers.locked.active);
    }
    setActive(workers, wanted);
  }
  w.tuning.active = workers.locked.active;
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

int walk(const WalkSearch& search, FileCollector& collector, int cpus) {
  Walk w(search, collector);
  char* const name = fileNamePart(search.path);
  Node& top = w.top;
  const std::size_t typedLength = static_cast<std::size_t>(name - search.path);
  std::memcpy(w.topDirectory, search.path, typedLength);
  makeTopLevel(top.level, w.topDirectory, typedLength);
  // The volume of the pattern's directory, for its files and those below it.
  top.level.stamps = stampsOfVolume(top.level);
  copyBounded(w.topComponent, MAX_PATH, name);
  w.reader.path = search.path;
  w.reader.typedLength = typedLength;
  w.reader.patternLength = search.patternLength;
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
      leave(node);
      continue;
    }
    bool answered = false;
    w.chain.push_back(&obtain(w, node, node.nextToVisit++, &answered));
    tune(w, answered);
  }
  return w.count;
}
