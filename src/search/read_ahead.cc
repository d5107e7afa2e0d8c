#include "search/read_ahead.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "search/find_handle.h"
#include "search/path_text.h"
#include "search/walk_rules.h"

namespace {

constexpr long kDirectoriesAhead = 256;
constexpr long kEntriesAhead = 128 * 1024;
// Past this a worker pauses in the directory it is reading until half the
// room is free again, unless the walk waits for it or it is the first being
// read.
constexpr long kMostEntriesAhead = 8 * kEntriesAhead;
// A worker tells the others how far it has read at every this many entries.
constexpr long kEntriesPerCount = 1024;
// What a worker keeps of one directory's files, their names included: a
// directory with more is the walk's to read, which reports them as it goes,
// so that it costs no more memory than on one CPU and its first rows come at
// once.
constexpr std::size_t kMostFileBytesKept = 2 * 1024 * 1024;
// More workers than this gain nothing: the walk's own thread sets the pace.
constexpr int kMostWorkers = 32;

struct FoundFile {
  std::uint32_t name;  // offset in Node::fileNames
  DWORD sizeHigh;
  DWORD sizeLow;
  FILETIME lastWriteTime;
};

struct FoundSubdirectory {
  std::uint32_t name;  // offset in Node::subdirectoryNames
  bool link;
};

enum class State : unsigned char {
  kPreparing,    // whoever made it, a worker or the walk, is making its calls
  kReady,        // its answer is complete
  kNotPrepared,  // a worker's calls failed: the walk makes them again
};

// A directory that the walk will enter, from the moment a worker or the walk
// begins it until the walk is done with it and everything below it.
struct Node {
  Node* parent = nullptr;
  std::string directory;  // its directory part, as the walk writes it
  // Its place in the walk's order: the indices of the subdirectories that
  // lead to it from the top.
  std::vector<std::uint32_t> key;
  int room = 0;  // what its search path leaves of the path buffer
  WalkLevel level;

  // Written by whoever prepares it, and read by others once it is ready.
  std::atomic<State> state{State::kPreparing};
  std::string fileNames;
  std::vector<FoundFile> files;
  std::string subdirectoryNames;
  std::vector<FoundSubdirectory> subdirectories;
  // For each subdirectory, the node it has become, once it has; each owns
  // its node until the walk is done with it.
  std::unique_ptr<std::atomic<Node*>[]> children;
  long entriesAhead = 0;  // its entries, while they count as read ahead

  // Under the lock: how many of its subdirectories have become nodes.
  std::size_t nextChild = 0;

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    for (std::size_t i = 0; children != nullptr && i < subdirectories.size(); ++i) {
      delete children[i].load();
    }
  }
};

// The order in which workers take directories: a node in the queue stands
// for its next subdirectory that is not yet a node.
struct WalkOrder {
  bool operator()(const Node* a, const Node* b) const {
    const std::size_t common = a->key.size() < b->key.size() ? a->key.size() : b->key.size();
    for (std::size_t i = 0; i < common; ++i) {
      if (a->key[i] != b->key[i]) {
        return a->key[i] < b->key[i];
      }
    }
    if (a->key.size() == b->key.size()) {
      return a->nextChild < b->nextChild;
    }
    // One lies below the other: below a subdirectory that is a node already.
    if (a->key.size() < b->key.size()) {
      return a->nextChild < b->key[common];
    }
    return a->key[common] < b->nextChild;
  }
};

struct KeyOrder {
  bool operator()(const Node* a, const Node* b) const { return a->key < b->key; }
};

struct ReadAhead {
  FileSearch& search;
  std::string topComponent;  // the final component as typed, for the top level

  std::mutex mutex;
  std::condition_variable workToDo;    // for the workers
  std::condition_variable progress;    // for the walk
  std::condition_variable roomToRead;  // for workers paused in a directory
  // Under the lock: ready nodes with subdirectories that are not yet nodes.
  std::set<Node*, WalkOrder> queue;
  // Under the lock: the nodes that workers are preparing, in the walk's order.
  std::set<const Node*, KeyOrder> inFlight;
  bool holdBack = false;  // the walk retries a call: workers begin nothing
  bool stopping = false;
  // Set with either of those: a worker gives up the directory it is reading.
  std::atomic<bool> giveUp{false};

  std::atomic<long> directoriesAhead{0};
  std::atomic<long> entriesAhead{0};
  std::atomic<bool> roomWanted{false};  // a worker waits for the bounds to allow more
  std::atomic<const Node*> waitedFor{nullptr};
  std::atomic<int> preparing{0};  // nodes workers are preparing
  std::atomic<int> pausedReaders{0};
  std::vector<std::thread> workers;

  explicit ReadAhead(FileSearch& s) : search(s) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      giveUp.store(true);
    }
    workToDo.notify_all();
    roomToRead.notify_all();
    for (std::thread& worker : workers) {
      worker.join();
    }
  }
};

// Under the lock: makes the next subdirectory of `parent`, which is ready, a
// node, for the caller to prepare.
Node& makeChild(ReadAhead& r, Node& parent) {
  const FoundSubdirectory& found = parent.subdirectories[parent.nextChild];
  const char* name = parent.subdirectoryNames.data() + found.name;
  auto child = std::make_unique<Node>();
  child->parent = &parent;
  child->directory.reserve(parent.directory.size() + std::strlen(name) + 1);
  child->directory.append(parent.directory).append(name).push_back('/');
  child->key.reserve(parent.key.size() + 1);
  child->key = parent.key;
  child->key.push_back(static_cast<std::uint32_t>(parent.nextChild));
  child->room = static_cast<int>(MAX_PATH - child->directory.size()) - r.search.patternLength;
  child->level.parent = &parent.level;
  child->level.directory = child->directory.data();
  child->level.directoryLength = child->directory.size();
  child->level.belowLink = parent.level.belowLink || found.link;
  // Whoever makes it prepares it (its state is kPreparing from the start).
  // Nothing below allocates: a node taken out of the set goes back in.
  Node* made = child.release();
  parent.children[parent.nextChild].store(made);
  auto position = r.queue.find(&parent);
  if (position != r.queue.end()) {
    auto handle = r.queue.extract(position);
    ++parent.nextChild;
    if (parent.nextChild < parent.subdirectories.size()) {
      r.queue.insert(std::move(handle));
    }
  } else {
    ++parent.nextChild;
  }
  r.directoriesAhead.fetch_add(1);
  return *made;
}

// The walk's own answer for `node` is complete: its subdirectories may be
// begun.
void publish(ReadAhead& r, Node& node) {
  if (!node.subdirectories.empty()) {
    node.children = std::make_unique<std::atomic<Node*>[]>(node.subdirectories.size());
    std::lock_guard<std::mutex> lock(r.mutex);
    try {
      r.queue.insert(&node);
    } catch (const std::bad_alloc&) {
      // Nothing is read ahead below it: the walk makes those calls itself.
    }
  }
  node.state.store(State::kReady);
}

// Drops what a worker kept of `node`, memory and all.
void discard(Node& node) {
  node.fileNames = std::string();
  node.files = std::vector<FoundFile>();
  node.subdirectoryNames = std::string();
  node.subdirectories = std::vector<FoundSubdirectory>();
}

// Counts what a worker has read of `node`, for the bounds, and pauses there
// while too much is ahead of the walk and others come before it. Returns
// false when the worker should give the node up: the walk ends, or holds the
// workers back.
bool countRead(ReadAhead& r, Node& node, long& uncounted) {
  if (++uncounted < kEntriesPerCount) {
    return true;
  }
  node.entriesAhead += uncounted;
  const long ahead = r.entriesAhead.fetch_add(uncounted) + uncounted;
  uncounted = 0;
  if (ahead <= kMostEntriesAhead || r.waitedFor.load() == &node) {
    return true;
  }
  // The first of the directories that workers are reading is the next that
  // the walk will wait for: it goes on.
  std::unique_lock<std::mutex> lock(r.mutex);
  r.pausedReaders.fetch_add(1);
  r.roomToRead.wait(lock, [&r, &node] {
    return r.stopping || r.holdBack || r.waitedFor.load() == &node ||
           r.entriesAhead.load() <= kEntriesAhead / 2 ||
           (!r.inFlight.empty() && *r.inFlight.begin() == &node);
  });
  r.pausedReaders.fetch_sub(1);
  return !r.stopping && !r.holdBack;
}

std::uint32_t appendName(std::string& names, const char* name) {
  const auto offset = static_cast<std::uint32_t>(names.size());
  names.append(name, std::strlen(name) + 1);
  return offset;
}

// Whether a search that ended with `error` found all there was: nothing, or
// every entry.
bool complete(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
}

// A worker makes for `node` the calls that scanDirectory makes for its
// directory, and keeps what they report and enter. Any failure but finding
// nothing gives the node up, and so does a directory with more files to
// report than a worker keeps: the walk makes its calls itself, and reports
// its files as it finds them. The entries read but not yet counted are left
// in `uncounted`.
bool makeCalls(ReadAhead& r, Node& node, long& uncounted) {
  const FileSearch& search = r.search;
  char path[MAX_PATH];
  const std::size_t directoryLength = node.directory.size();
  std::memcpy(path, node.directory.data(), directoryLength);
  char* const namePosition = path + directoryLength;
  const std::size_t nameRoom = MAX_PATH - directoryLength;
  copyBounded(namePosition, nameRoom, search.pattern);
  // The match leaves what the platform saw of the directory for the descent.
  DirectoryMemo memo;
  const TypedPart typed{search.typed.length, &memo};
  void* const hint = typedPartHint(&typed);

  WIN32_FIND_DATAA record{};
  {
    FindHandle handle(FindFirstFileExA(path, FindExInfoStandard, &record, FindExSearchNameMatch,
                                       hint, FIND_FIRST_EX_LARGE_FETCH));
    if (!handle.valid()) {
      if (!complete(GetLastError())) {
        return false;
      }
    } else {
      do {
        if (r.giveUp.load(std::memory_order_relaxed)) {
          return false;
        }
        if (!reportsFile(record, nameRoom)) {
          continue;
        }
        if (node.files.size() * sizeof(FoundFile) + node.fileNames.size() > kMostFileBytesKept) {
          return false;
        }
        node.files.push_back(FoundFile{appendName(node.fileNames, record.cFileName),
                                       record.nFileSizeHigh, record.nFileSizeLow,
                                       record.ftLastWriteTime});
        if (!countRead(r, node, uncounted)) {
          return false;
        }
      } while (FindNextFileA(handle.value, &record) != 0);
      if (GetLastError() != ERROR_NO_MORE_FILES) {
        return false;
      }
    }
  }

  if (node.room < 16) {
    return true;
  }
  copyBounded(namePosition, 4, "*.*");
  FindHandle handle(FindFirstFileExA(path, FindExInfoBasic, &record, FindExSearchLimitToDirectories,
                                     hint, FIND_FIRST_EX_LARGE_FETCH));
  if (!handle.valid()) {
    return complete(GetLastError());
  }
  do {
    if (r.giveUp.load(std::memory_order_relaxed)) {
      return false;
    }
    copyBounded(namePosition, static_cast<std::size_t>(node.room), record.cFileName);
    const Descent descent = entersSubdirectory(record, path, namePosition, node.room,
                                               search.patternLength, node.level, search.typed);
    if (descent == Descent::kCannotTell) {
      return false;
    }
    if (descent != Descent::kEnter) {
      continue;
    }
    const bool link = (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    node.subdirectories.push_back(
        FoundSubdirectory{appendName(node.subdirectoryNames, namePosition), link});
    if (!countRead(r, node, uncounted)) {
      return false;
    }
  } while (FindNextFileA(handle.value, &record) != 0);
  return GetLastError() == ERROR_NO_MORE_FILES;
}

bool prepareOnWorker(ReadAhead& r, Node& node) {
  long uncounted = 0;
  if (!makeCalls(r, node, uncounted)) {
    return false;
  }
  node.entriesAhead += uncounted;
  r.entriesAhead.fetch_add(uncounted);
  return true;
}

void work(ReadAhead& r) {
  std::unique_lock<std::mutex> lock(r.mutex);
  for (;;) {
    r.workToDo.wait(lock, [&r] {
      if (r.stopping) {
        return true;
      }
      if (r.holdBack || r.queue.empty()) {
        return false;
      }
      r.roomWanted.store(true);
      return r.directoriesAhead.load() < kDirectoriesAhead && r.entriesAhead.load() < kEntriesAhead;
    });
    if (r.stopping) {
      return;
    }
    Node* node;
    try {
      node = &makeChild(r, **r.queue.begin());
    } catch (const std::bad_alloc&) {
      return;  // this worker stops; the walk makes the calls it would have
    }
    bool inFlight = true;
    try {
      r.inFlight.insert(node);
    } catch (const std::bad_alloc&) {
      inFlight = false;  // it pauses as if it were not the first
    }
    r.preparing.fetch_add(1);
    if (!r.queue.empty()) {
      r.workToDo.notify_one();  // more to begin: another worker may take it
    }
    lock.unlock();
    bool prepared;
    try {
      prepared = prepareOnWorker(r, *node);
      if (prepared && !node->subdirectories.empty()) {
        node->children = std::make_unique<std::atomic<Node*>[]>(node->subdirectories.size());
      }
    } catch (const std::bad_alloc&) {
      prepared = false;
    }
    lock.lock();
    if (inFlight) {
      r.inFlight.erase(node);
    }
    if (prepared) {
      if (!node->subdirectories.empty()) {
        try {
          r.queue.insert(node);
        } catch (const std::bad_alloc&) {
          // Nothing is read ahead below it: the walk makes those calls itself.
        }
      }
    } else {
      discard(*node);
      r.entriesAhead.fetch_sub(node->entriesAhead);
      node->entriesAhead = 0;
    }
    const bool waited = r.waitedFor.load() == node;
    // The walk may take it from now on, and be done with it at once.
    node->state.store(prepared ? State::kReady : State::kNotPrepared);
    r.preparing.fetch_sub(1);
    if (waited || r.holdBack) {
      r.progress.notify_all();
    }
    if (r.pausedReaders.load() > 0) {
      r.roomToRead.notify_all();  // another may now be the first
    }
  }
}

// Whether the walk's own search failed for what may pass once the workers
// are idle: a lack of resources, on any try but the last.
bool retries(bool lastTry) {
  return !lastTry && isLackOfResources(GetLastError());
}

// Begins one of the walk's own searches. Memory running out counts as any
// other lack of resources, but on the last try it ends the walk, as it ends
// scanDirectory.
HANDLE beginOnWalk(const char* path, FINDEX_INFO_LEVELS level, WIN32_FIND_DATAA& record,
                   FINDEX_SEARCH_OPS op, void* hint, bool lastTry) {
  try {
    return FindFirstFileExA(path, level, &record, op, hint, FIND_FIRST_EX_LARGE_FETCH);
  } catch (const std::bad_alloc&) {
    if (lastTry) {
      throw;
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
}

// The walk's own match for `node`, as scanDirectory makes it: its files are
// reported as they are found, and counted in `count`. False, with nothing
// reported, when the search could not begin and should be tried again.
bool matchOnWalk(ReadAhead& r, Node& node, const TypedPart& typed, bool lastTry,
                 FileCollector& collector, int& count) {
  FileSearch& search = r.search;
  std::memcpy(search.path, node.directory.data(), node.directory.size());
  char* const namePosition = search.path + node.directory.size();
  const std::size_t nameRoom = MAX_PATH - node.directory.size();
  copyBounded(namePosition, nameRoom,
              node.parent == nullptr ? r.topComponent.c_str() : search.pattern);
  WIN32_FIND_DATAA& record = search.record;
  FindHandle handle(beginOnWalk(search.path, FindExInfoStandard, record, FindExSearchNameMatch,
                                typedPartHint(&typed), lastTry));
  *namePosition = '\0';
  if (!handle.valid()) {
    return !retries(lastTry);
  }
  count += reportMatches(handle.value, record, search.path, namePosition, nameRoom, collector);
  return true;
}

// The walk's own descent for `node`: keeps the subdirectories it enters.
// False, with nothing kept, when it failed for a lack of resources and should
// be tried again.
bool descendOnWalk(ReadAhead& r, Node& node, const TypedPart& typed, bool lastTry) {
  const FileSearch& search = r.search;
  if (node.room < 16) {
    return true;
  }
  char path[MAX_PATH];
  std::memcpy(path, node.directory.data(), node.directory.size());
  char* const namePosition = path + node.directory.size();
  copyBounded(namePosition, 4, "*.*");
  WIN32_FIND_DATAA record{};
  bool retry = false;
  try {
    FindHandle handle(beginOnWalk(path, FindExInfoBasic, record, FindExSearchLimitToDirectories,
                                  typedPartHint(&typed), lastTry));
    if (!handle.valid()) {
      return !retries(lastTry);
    }
    do {
      copyBounded(namePosition, static_cast<std::size_t>(node.room), record.cFileName);
      const Descent descent = entersSubdirectory(record, path, namePosition, node.room,
                                                 search.patternLength, node.level, search.typed);
      if (descent == Descent::kCannotTell && !lastTry) {
        retry = true;
        break;
      }
      if (descent != Descent::kEnter) {
        continue;
      }
      const bool link = (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      node.subdirectories.push_back(
          FoundSubdirectory{appendName(node.subdirectoryNames, namePosition), link});
    } while (FindNextFileA(handle.value, &record) != 0);
    retry = retry || retries(lastTry);
  } catch (const std::bad_alloc&) {
    if (lastTry) {
      throw;
    }
    retry = true;
  }
  if (retry) {
    discard(node);
  }
  return !retry;
}

// Runs `calls` once more with the workers held back and idle.
template <typename Calls>
void withWorkersIdle(ReadAhead& r, Calls calls) {
  struct HoldBack {
    ReadAhead& r;
    ~HoldBack() {
      {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.holdBack = false;
        r.giveUp.store(false);
      }
      r.workToDo.notify_all();
    }
  };
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.holdBack = true;
    r.giveUp.store(true);
    r.roomToRead.notify_all();  // a paused worker gives its directory up
  }
  const HoldBack release{r};
  {
    std::unique_lock<std::mutex> lock(r.mutex);
    r.progress.wait(lock, [&r] { return r.preparing.load() == 0; });
  }
  calls();
}

// The walk's own calls for `node`, each tried once more with the workers idle
// when it fails for a lack of resources. Returns the number of files
// reported.
int prepareOnWalk(ReadAhead& r, Node& node, FileCollector& collector) {
  DirectoryMemo memo;
  const TypedPart typed{r.search.typed.length, &memo};
  int count = 0;
  if (!matchOnWalk(r, node, typed, false, collector, count)) {
    withWorkersIdle(r, [&] { matchOnWalk(r, node, typed, true, collector, count); });
  }
  if (!descendOnWalk(r, node, typed, false)) {
    withWorkersIdle(r, [&] { descendOnWalk(r, node, typed, true); });
  }
  return count;
}

// `node` is the walk's from now on and no longer counts as ahead. Workers
// held back by the bounds are woken once half the room is free again, so
// that they take directories in bursts rather than one by one.
void takeFromAhead(ReadAhead& r, Node& node) {
  const long directories = r.directoriesAhead.fetch_sub(1) - 1;
  const long entries = r.entriesAhead.fetch_sub(node.entriesAhead) - node.entriesAhead;
  node.entriesAhead = 0;
  if (entries <= kEntriesAhead / 2 && r.pausedReaders.load() > 0) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.roomToRead.notify_all();
  }
  if (directories <= kDirectoriesAhead / 2 && entries <= kEntriesAhead / 2 && r.roomWanted.load() &&
      r.roomWanted.exchange(false)) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.workToDo.notify_all();
  }
}

// Makes the answer of `parent`'s subdirectory `index` the walk's: prepared by
// a worker (waited for while it is under way), or by the walk itself, which
// then reports the files as it finds them and counts them in `count`.
Node& obtain(ReadAhead& r, Node& parent, std::size_t index, FileCollector& collector, int& count) {
  Node* node = parent.children[index].load();
  State state = node != nullptr ? node->state.load() : State::kPreparing;
  bool own = false;
  if (state == State::kPreparing) {
    std::unique_lock<std::mutex> lock(r.mutex);
    node = parent.children[index].load();
    if (node == nullptr) {
      node = &makeChild(r, parent);
      own = true;
    } else if (node->state.load() == State::kPreparing) {
      r.waitedFor.store(node);
      if (r.pausedReaders.load() > 0) {
        r.roomToRead.notify_all();
      }
      r.progress.wait(lock, [node] { return node->state.load() != State::kPreparing; });
      r.waitedFor.store(nullptr);
    }
    state = node->state.load();
  }
  takeFromAhead(r, *node);
  if (own || state == State::kNotPrepared) {
    node->state.store(State::kPreparing);
    count += prepareOnWalk(r, *node, collector);
    publish(r, *node);
    if (!node->subdirectories.empty()) {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.workToDo.notify_one();
    }
  }
  return *node;
}

// Reports the files that a worker kept for `node`, then walks its
// subdirectories in order, each done with once it has been walked.
int walkNode(ReadAhead& r, Node& node, FileCollector& collector) {
  FileSearch& search = r.search;
  int count = 0;
  if (!node.files.empty()) {
    std::memcpy(search.path, node.directory.data(), node.directory.size());
    char* const namePosition = search.path + node.directory.size();
    const std::size_t nameRoom = MAX_PATH - node.directory.size();
    WIN32_FIND_DATAA& record = search.record;
    for (const FoundFile& file : node.files) {
      const char* name = node.fileNames.data() + file.name;
      copyBounded(namePosition, nameRoom, name);
      copyBounded(record.cFileName, MAX_PATH, name);
      record.nFileSizeHigh = file.sizeHigh;
      record.nFileSizeLow = file.sizeLow;
      record.ftLastWriteTime = file.lastWriteTime;
      collector.add(search.path, record);
      ++count;
    }
    node.files = std::vector<FoundFile>();
    node.fileNames = std::string();
  }
  for (std::size_t i = 0; i < node.subdirectories.size(); ++i) {
    Node& child = obtain(r, node, i, collector, count);
    count += walkNode(r, child, collector);
    delete node.children[i].exchange(nullptr);
  }
  return count;
}

}  // namespace

int readAheadWorkers() {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) == 0) {
    return 0;
  }
  int cpus = 0;
  for (; processMask != 0; processMask &= processMask - 1) {
    ++cpus;
  }
  if (cpus <= 1) {
    return 0;
  }
  return cpus < kMostWorkers ? cpus : kMostWorkers;
}

int walkAhead(FileSearch& search, FileCollector& collector, int workers) {
  // Declared first, so that the tree outlasts the workers, which are joined
  // however the walk ends.
  Node top;
  char* const name = fileNamePart(search.path);
  top.directory.assign(search.path, name);
  top.room = static_cast<int>(MAX_PATH - std::strlen(search.path));
  top.level.directory = top.directory.data();
  top.level.directoryLength = top.directory.size();
  ReadAhead r(search);
  r.topComponent = name;
  r.workers.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    try {
      r.workers.emplace_back(work, std::ref(r));
    } catch (const std::system_error&) {
      break;  // as many as the system gives
    }
  }
  const int count = prepareOnWalk(r, top, collector);
  publish(r, top);
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.workToDo.notify_all();
  }
  return count + walkNode(r, top, collector);
}
