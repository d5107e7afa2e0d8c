#include "platform/posix/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/win32.h"

// One read-ahead, from the directory it began below: the final component of
// its searches, and what counts towards its bounds.
struct Walk {
  std::string component;
  std::atomic<long> ahead{0};         // prepared by workers, and not yet taken or dropped
  std::atomic<long> aheadEntries{0};  // their entries
};

Directory::~Directory() {
  if (fd >= 0) {
    close(fd);
  }
}

namespace {

// A directory's flags. Claimed by whoever prepares it (kByWorker when that is
// a worker), then ready; dropped when the search has passed it over. Of the
// one that drops a directory and the one that makes it ready, the later sees
// the other's flag, and it is the one that drops what lies below.
constexpr unsigned kClaimed = 1;
constexpr unsigned kByWorker = 2;
constexpr unsigned kReady = 4;
constexpr unsigned kDropped = 8;

using Key = std::vector<std::uint32_t>;
using ChunkKey = std::pair<Key, std::size_t>;

// Examining the entries [begin, end) of a huge directory.
struct Chunk {
  std::shared_ptr<Directory> directory;
  std::size_t begin = 0;
  std::size_t end = 0;
};

constexpr std::size_t kChunkEntries = 1024;
// Directories prepared by workers and not yet asked for, and their entries:
// past the soft bounds a worker takes only a directory that the search needs
// before one of those; past the hard bounds none at all.
constexpr long kSoftDirectories = 64;
constexpr long kHardDirectories = 128;
constexpr long kSoftEntries = 64 * 1024;
constexpr long kHardEntries = 128 * 1024;

struct ReadAhead {
  std::mutex mutex;
  std::condition_variable workToDo;
  std::shared_ptr<Walk> walk;  // the one under way
  // Foreseen directories of the walk that no one has begun, in the order the
  // search will ask for them; and chunks handed out.
  std::map<Key, std::shared_ptr<Directory>> queue;
  std::map<ChunkKey, Chunk> chunks;
  std::shared_ptr<Directory> frontier;  // the furthest directory a worker began
  std::atomic<int> waitingForRoom{0};
  bool stopping = false;
  bool started = false;
  std::atomic<std::size_t> workerCount{0};  // those started
  std::vector<std::jthread> workers;

  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    workToDo.notify_all();
    workers.clear();  // joins them
  }
};

ReadAhead& readAhead() {
  static ReadAhead instance;
  return instance;
}

// `directory`, which a worker prepared, no longer counts towards the bounds.
void uncount(ReadAhead& r, const Directory& directory) {
  Walk& walk = *directory.walk;
  const long ahead = walk.ahead.fetch_sub(1) - 1;
  const long entries =
      walk.aheadEntries.fetch_sub(static_cast<long>(directory.listing.entries.size()));
  // Workers held back wait until half the room is free again, so that the
  // search wakes them now and then, not at every directory it takes.
  if (r.waitingForRoom.load() > 0 &&
      (ahead == kSoftDirectories / 2 ||
       (entries >= kSoftEntries / 2 &&
        entries - static_cast<long>(directory.listing.entries.size()) < kSoftEntries / 2))) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.workToDo.notify_all();
  }
}

void drop(ReadAhead& r, Directory& directory);

// `directory` is ready and dropped: what it holds, and all foreseen below it,
// goes.
void dropReady(ReadAhead& r, Directory& directory, unsigned flags) {
  if ((flags & kByWorker) != 0) {
    uncount(r, directory);
  }
  for (std::shared_ptr<Directory>& sub : directory.subdirectories) {
    if (sub != nullptr) {
      drop(r, *sub);
    }
  }
  directory.subdirectories.clear();
  directory.listing = Listing{};
}

void drop(ReadAhead& r, Directory& directory) {
  const unsigned flags = directory.flags.fetch_or(kDropped, std::memory_order_acq_rel);
  if ((flags & (kDropped | kReady)) == kReady) {
    dropReady(r, directory, flags);
  }
}

void finish(ReadAhead& r, Directory& directory) {
  unsigned flags = directory.flags.load(std::memory_order_relaxed);
  if ((flags & kByWorker) != 0) {
    directory.walk->aheadEntries.fetch_add(static_cast<long>(directory.listing.entries.size()));
  }
  flags = directory.flags.fetch_or(kReady, std::memory_order_acq_rel);
  directory.flags.notify_all();
  if ((flags & kDropped) != 0) {
    dropReady(r, directory, flags);
  }
}

bool leadsBack(const Directory& directory) {
  for (const Directory* above = directory.parent.get(); above != nullptr;
       above = above->parent.get()) {
    if (above->identityKnown && above->identity == directory.identity) {
      return true;
    }
  }
  return false;
}

// The subdirectories of `directory` that the search will ask for, in its
// order: visible directories, links and entries of unknown type whose search
// path fits, as the search's own bounds have it.
std::vector<std::shared_ptr<Directory>> foreseenBelow(const std::shared_ptr<Directory>& directory,
                                                      const Listing& listing,
                                                      const std::shared_ptr<Walk>& walk) {
  std::vector<std::shared_ptr<Directory>> found;
  const int room = static_cast<int>(MAX_PATH) - directory->searchPathLength;
  if (room < 16) {
    return found;
  }
  const int patternLength = static_cast<int>(walk->component.size());
  std::uint32_t ordinal = 0;
  for (const ListedEntry& entry : listing.entries) {
    const char* name = listing.nameOf(entry);
    if (name[0] == '.' ||
        (entry.type != DT_DIR && entry.type != DT_LNK && entry.type != DT_UNKNOWN)) {
      continue;
    }
    const int length = static_cast<int>(std::strlen(name));
    if (patternLength + length + 2 >= room) {
      continue;
    }
    auto sub = std::make_shared<Directory>();
    sub->text.reserve(directory->text.size() + static_cast<std::size_t>(length) + 1);
    sub->text.append(directory->text).append(name).push_back('/');
    sub->name = name;
    sub->parent = directory;
    sub->key.reserve(directory->key.size() + 1);
    sub->key = directory->key;
    sub->key.push_back(ordinal++);
    sub->throughLink = entry.type != DT_DIR;
    sub->belowLink = directory->belowLink || directory->throughLink;
    sub->searchPathLength = static_cast<int>(sub->text.size()) + patternLength;
    sub->walk = walk;
    found.push_back(std::move(sub));
  }
  return found;
}

// Under the lock: wakes as many workers as there are new jobs.
void wakeWorkers(ReadAhead& r, std::size_t jobs) {
  if (jobs >= r.workerCount.load(std::memory_order_relaxed)) {
    r.workToDo.notify_all();
    return;
  }
  for (; jobs > 0; --jobs) {
    r.workToDo.notify_one();
  }
}

void examineChunk(ReadAhead& r, const Chunk& chunk) {
  Directory& directory = *chunk.directory;
  for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
    ListedEntry& entry = directory.listing.entries[i];
    if (needsExamining(directory.listing, entry)) {
      examine(directory.fd, directory.listing, &entry);
    }
  }
  if (directory.chunksLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    finish(r, directory);
  }
}

// What preparing a directory hands out: its foreseen subdirectories, and
// the chunks of its examining.
struct Handout {
  std::shared_ptr<Directory> directory;
  std::map<Key, std::shared_ptr<Directory>> foreseen;
  std::map<ChunkKey, Chunk> chunks;
};

// Under the lock: queues what `handout` holds, moving its nodes in, which
// allocates nothing. Returns the number of new jobs.
std::size_t handOut(ReadAhead& r, Handout& handout) {
  std::size_t jobs = handout.chunks.size();
  r.chunks.merge(handout.chunks);
  const Directory* directory = handout.directory.get();
  if (directory != nullptr && directory->walk == r.walk &&
      (directory->flags.load(std::memory_order_relaxed) & kDropped) == 0) {
    jobs += handout.foreseen.size();
    r.queue.merge(handout.foreseen);
  }
  return jobs;
}

// Prepares `directory`, which the caller has claimed: opens it relative to
// its parent, reads it, foresees its subdirectories and examines what the
// search will need, or leaves that in chunks to hand out. A directory that
// cannot be opened or read here, or that leads back above itself, is left to
// be read directly should the search ask for it after all.
Handout prepare(ReadAhead& r, const std::shared_ptr<Directory>& directory) {
  Directory& d = *directory;
  Handout handout;
  try {
    d.fd = openat(d.parent->fd, d.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (d.fd >= 0 && fstat(d.fd, &status) == 0) {
      d.identity = FileIdentity{status.st_dev, status.st_ino};
      d.identityKnown = true;
    }
    if (!d.identityKnown || ((d.throughLink || d.belowLink) && leadsBack(d)) ||
        !readListing(d.fd, d.walk->component.c_str(), &d.listing)) {
      d.readDirectly = true;
      finish(r, d);
      return handout;
    }
    d.subdirectories = foreseenBelow(directory, d.listing, d.walk);
    for (const std::shared_ptr<Directory>& sub : d.subdirectories) {
      handout.foreseen.emplace(sub->key, sub);
    }
    const std::size_t count = d.listing.entries.size();
    if (r.workerCount.load(std::memory_order_relaxed) > 1 && count > kChunkEntries) {
      for (std::size_t begin = 0; begin < count; begin += kChunkEntries) {
        handout.chunks.emplace(ChunkKey{d.key, begin},
                               Chunk{directory, begin, std::min(count, begin + kChunkEntries)});
      }
      d.chunksLeft.store(handout.chunks.size(), std::memory_order_relaxed);
    } else {
      for (ListedEntry& entry : d.listing.entries) {
        if (needsExamining(d.listing, entry)) {
          examine(d.fd, d.listing, &entry);
        }
      }
    }
    handout.directory = directory;
    if (handout.chunks.empty()) {
      finish(r, d);
    }
  } catch (const std::bad_alloc&) {
    d.outOfMemory = true;
    finish(r, d);
    return Handout{};
  }
  return handout;
}

// Under the lock: the next job a worker may take, if any.
bool nextJob(ReadAhead& r, std::shared_ptr<Directory>* read, Chunk* chunk) {
  if (!r.chunks.empty()) {
    *chunk = std::move(r.chunks.begin()->second);
    r.chunks.erase(r.chunks.begin());
    return true;
  }
  while (!r.queue.empty()) {
    const auto next = r.queue.begin();
    Directory& directory = *next->second;
    if (directory.walk != r.walk || directory.flags.load(std::memory_order_relaxed) != 0) {
      r.queue.erase(next);  // dropped, or claimed by the search itself
      continue;
    }
    const Walk& walk = *r.walk;
    const long ahead = walk.ahead.load();
    const long entries = walk.aheadEntries.load();
    const bool withinSoft = ahead < kSoftDirectories && entries < kSoftEntries;
    const bool neededFirst = r.frontier != nullptr && next->first < r.frontier->key &&
                             ahead < kHardDirectories && entries < kHardEntries;
    if (!withinSoft && !neededFirst) {
      return false;
    }
    unsigned unclaimed = 0;
    if (!directory.flags.compare_exchange_strong(unclaimed, kClaimed | kByWorker,
                                                 std::memory_order_acq_rel)) {
      r.queue.erase(next);
      continue;
    }
    r.walk->ahead.fetch_add(1);
    *read = std::move(next->second);
    r.queue.erase(next);
    if (r.frontier == nullptr || r.frontier->key < (*read)->key) {
      r.frontier = *read;
    }
    return true;
  }
  return false;
}

void work(ReadAhead& r) {
  std::unique_lock<std::mutex> lock(r.mutex);
  for (;;) {
    std::shared_ptr<Directory> read;
    Chunk chunk;
    bool waiting = false;
    r.workToDo.wait(lock, [&] {
      if (r.stopping || nextJob(r, &read, &chunk)) {
        return true;
      }
      // Work held back by the bounds waits for room; the search, making
      // room, wakes the workers only when it sees one waiting, so look once
      // more after saying so.
      if (!waiting && !r.queue.empty()) {
        waiting = true;
        r.waitingForRoom.fetch_add(1);
        return nextJob(r, &read, &chunk);
      }
      return false;
    });
    if (waiting) {
      r.waitingForRoom.fetch_sub(1);
    }
    if (r.stopping) {
      return;
    }
    lock.unlock();
    Handout handout;
    if (read != nullptr) {
      handout = prepare(r, read);
    } else {
      examineChunk(r, chunk);
    }
    // A directory's last reference goes without the lock held.
    read.reset();
    chunk = Chunk{};
    lock.lock();
    // This worker takes the next job itself: wake others for the rest.
    const std::size_t jobs = handOut(r, handout);
    wakeWorkers(r, jobs > 0 ? jobs - 1 : 0);
  }
}

std::size_t usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  return static_cast<std::size_t>(CPU_COUNT(&set));
}

void startWorkers(ReadAhead& r) {
  r.started = true;
  const std::size_t cpus = usableCpus();
  if (cpus < 2) {
    return;  // one CPU: every directory is prepared when it is asked for
  }
  try {
    r.workers.reserve(cpus);
    for (std::size_t i = 0; i < cpus; ++i) {
      r.workers.emplace_back([&r] { work(r); });
      r.workerCount.fetch_add(1, std::memory_order_relaxed);
    }
  } catch (const std::system_error&) {
    // Fewer workers, or none: what they do not prepare is prepared on demand.
  }
}

// Replaces the walk under way with `walk` (null for none), and what it had
// queued; the queue's old nodes go once the lock is released.
void replaceWalk(ReadAhead& r, std::shared_ptr<Walk> walk,
                 std::map<Key, std::shared_ptr<Directory>> queue) {
  std::lock_guard<std::mutex> lock(r.mutex);
  r.walk = std::move(walk);
  r.frontier.reset();
  r.queue.swap(queue);
  wakeWorkers(r, r.queue.size());
}

}  // namespace

void foreseeBelow(const std::shared_ptr<Directory>& root, const Listing& listing,
                  const std::string& component) {
  ReadAhead& r = readAhead();
  if (!r.started) {
    startWorkers(r);
  }
  if (!root->identityKnown) {
    struct stat status;
    if (fstat(root->fd, &status) == 0) {
      root->identity = FileIdentity{status.st_dev, status.st_ino};
      root->identityKnown = true;
    }
  }
  auto walk = std::make_shared<Walk>();
  walk->component = component;
  root->subdirectories = foreseenBelow(root, listing, walk);
  root->nextSubdirectory = 0;
  std::map<Key, std::shared_ptr<Directory>> queue;
  for (const std::shared_ptr<Directory>& sub : root->subdirectories) {
    queue.emplace(sub->key, sub);
  }
  replaceWalk(r, std::move(walk), std::move(queue));
}

std::shared_ptr<Directory> takeForeseen(Directory& parent, const std::string& text) {
  ReadAhead& r = readAhead();
  std::shared_ptr<Directory> directory;
  while (directory == nullptr && parent.nextSubdirectory < parent.subdirectories.size()) {
    std::shared_ptr<Directory> sub = std::move(parent.subdirectories[parent.nextSubdirectory++]);
    if (sub->text == text) {
      directory = std::move(sub);
    } else {
      drop(r, *sub);
    }
  }
  if (directory == nullptr) {
    return nullptr;
  }
  unsigned flags = 0;
  if (directory->flags.compare_exchange_strong(flags, kClaimed, std::memory_order_acq_rel)) {
    Handout handout = prepare(r, directory);
    std::lock_guard<std::mutex> lock(r.mutex);
    wakeWorkers(r, handOut(r, handout));
  }
  // Helps with its chunks, if it was handed out in chunks, then waits.
  while (((flags = directory->flags.load(std::memory_order_acquire)) & kReady) == 0) {
    Chunk chunk;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      const auto at = r.chunks.lower_bound(ChunkKey{directory->key, 0});
      if (at != r.chunks.end() && at->second.directory == directory) {
        chunk = std::move(at->second);
        r.chunks.erase(at);
      }
    }
    if (chunk.directory != nullptr) {
      examineChunk(r, chunk);
    } else {
      directory->flags.wait(flags, std::memory_order_acquire);
    }
  }
  if ((flags & kByWorker) != 0) {
    uncount(r, *directory);
  }
  if (directory->outOfMemory) {
    throw std::bad_alloc();
  }
  return directory;
}

void doneBelow(Directory& directory) {
  ReadAhead& r = readAhead();
  for (std::size_t i = directory.nextSubdirectory; i < directory.subdirectories.size(); ++i) {
    drop(r, *directory.subdirectories[i]);
  }
  directory.subdirectories.clear();
  directory.nextSubdirectory = 0;
}

void dropForeseen() {
  ReadAhead& r = readAhead();
  if (r.started) {
    replaceWalk(r, nullptr, {});
  }
}
