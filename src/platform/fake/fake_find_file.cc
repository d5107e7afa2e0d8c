#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/posix/search_path.h"
#include "platform/posix/wildcard.h"

namespace {

// Guards the file system's counters and the open handles.
std::mutex fakeMutex;
// Signalled under the lock when the hold changes.
std::condition_variable holdChanged;
constexpr std::chrono::seconds kLongestHold{10};
// The memo of each open find handle that was given one.
std::vector<const DirectoryMemo*> memosInUse;
// The walk's searches since the last that failed for a lack of resources.
int sinceLastFailure = 2;

struct FakeFind {
  int directory;
  CompiledComponent component;
  std::size_t next;
  bool directoriesOnly;
  const DirectoryMemo* memo;
  std::size_t yielded = 0;
  // The entries it yields before it fails with `error` (breaksOff).
  std::size_t yields = SIZE_MAX;
  DWORD error = 0;
  // The break is a worker's alone: a search that a worker hands over goes on
  // unbroken on the walk's thread.
  bool workersOnly = false;
  std::thread::id opener = std::this_thread::get_id();
  bool moved = false;  // the walk's thread went on with a worker's search
  long drips = 0;      // entries still to yield slowly after the hold
};

bool sameName(const std::string& a, const char* begin, const char* end) {
  if (a.size() != static_cast<std::size_t>(end - begin)) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = begin[i];
    x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x;
    y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y + 32) : y;
    if (x != y) {
      return false;
    }
  }
  return true;
}

// Follows the component [begin, stop) from `directory`: -1 when there is none.
int follow(int directory, const char* begin, const char* stop) {
  const FakeFileSystem& fs = fakeFileSystem();
  if (stop - begin == 1 && *begin == '.') {
    return directory;
  }
  if (stop == begin) {
    return directory;
  }
  for (const FakeEntry& entry : fs.directories[static_cast<std::size_t>(directory)]) {
    if (entry.directory >= 0 && sameName(entry.name, begin, stop)) {
      return static_cast<std::size_t>(entry.directory) < fs.directories.size() ? entry.directory
                                                                               : -1;
    }
  }
  return -1;
}

// The directory that [begin, end) names, or -1, where the typed text ends at
// `typedEnd`. A drive prefix is skipped.
int resolve(const char* begin, const char* typedEnd, const char* end) {
  const FakeFileSystem& fs = fakeFileSystem();
  if (fs.directories.empty()) {
    return -1;
  }
  if (typedEnd - begin >= 2 && begin[1] == ':') {
    begin += 2;
  }
  int directory = 0;
  while (begin < end && directory >= 0) {
    const char* stop = begin;
    if (begin < typedEnd) {
      while (stop < typedEnd && !isPathSeparator(*stop)) {
        stop = CharNextA(stop);
      }
      if (stop > typedEnd) {
        return -1;
      }
    } else {
      while (stop < end && *stop != '/') {
        ++stop;
      }
    }
    directory = follow(directory, begin, stop);
    begin = stop < end ? stop + 1 : end;
  }
  return directory;
}

bool nextMatch(FakeFind& find, WIN32_FIND_DATAA* findData) {
  const std::vector<FakeEntry>& entries =
      fakeFileSystem().directories[static_cast<std::size_t>(find.directory)];
  while (find.next < entries.size()) {
    if (find.yielded == find.yields &&
        !(find.workersOnly && std::this_thread::get_id() == fakeFileSystem().walkThread)) {
      SetLastError(find.error);
      return false;
    }
    const FakeEntry& entry = entries[find.next++];
    if (find.directoriesOnly && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      continue;
    }
    if (!matchesName(find.component, entry.name.c_str())) {
      continue;
    }
    *findData = WIN32_FIND_DATAA{};
    findData->dwFileAttributes = entry.attributes;
    findData->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(entry.size);
    findData->ftLastWriteTime = FILETIME{static_cast<DWORD>(entry.lastWriteTime),
                                         static_cast<DWORD>(entry.lastWriteTime >> 32)};
    std::strncpy(findData->cFileName, entry.name.c_str(), MAX_PATH - 1);
    findData->cFileName[MAX_PATH - 1] = '\0';
    ++find.yielded;
    return true;
  }
  SetLastError(ERROR_NO_MORE_FILES);
  return false;
}

HANDLE fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Under the lock: whether another handle would pass the limit.
bool noHandleLeft() {
  const FakeFileSystem& fs = fakeFileSystem();
  return fs.handleLimit > 0 && fs.openHandles + fs.openFiles >= fs.handleLimit;
}

}  // namespace

FakeFileSystem& fakeFileSystem() {
  static FakeFileSystem fs;
  return fs;
}

namespace {

HANDLE beginSearch(const char* searchPath, const char* typedEnd, FINDEX_SEARCH_OPS searchOp,
                   WIN32_FIND_DATAA* findData, const DirectoryMemo* memo) {
  FakeFileSystem& fs = fakeFileSystem();
  std::unique_lock<std::mutex> lock(fakeMutex);
  ++fs.findFirstCalls;
  if (std::this_thread::get_id() == fs.walkThread) {
    ++fs.walkFindFirstCalls;
  }
  const auto delay =
      fs.callDelay +
      (searchOp == FindExSearchLimitToDirectories ? fs.descentDelay : std::chrono::microseconds{0});
  if (delay.count() > 0) {
    fs.mostInFlight = std::max(fs.mostInFlight, ++fs.inFlight);
    lock.unlock();
    std::this_thread::sleep_for(delay);
    lock.lock();
    --fs.inFlight;
  }
  if ((fs.findFirstLimit > 0 && fs.findFirstCalls > fs.findFirstLimit) || fs.directories.empty()) {
    return fail(ERROR_ACCESS_DENIED);
  }
  if (fs.workerError != 0 && std::this_thread::get_id() != fs.walkThread) {
    return fail(fs.workerError);
  }
  if (std::this_thread::get_id() == fs.walkThread && fs.walkSearches < fs.walkFailures.size()) {
    if (const DWORD error = fs.walkFailures[fs.walkSearches++]; error != 0) {
      return fail(error);
    }
  }
  if (std::this_thread::get_id() == fs.walkThread &&
      (fs.walkLackOfResources > 0 || fs.walkOutOfMemory > 0)) {
    if (++sinceLastFailure > 2) {
      sinceLastFailure = 0;
      if (fs.walkOutOfMemory > 0) {
        --fs.walkOutOfMemory;
        return fail(ERROR_NOT_ENOUGH_MEMORY);
      }
      --fs.walkLackOfResources;
      return fail(ERROR_TOO_MANY_OPEN_FILES);
    }
  }
  if (noHandleLeft()) {
    return fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  const char* component = finalComponent(searchPath, typedEnd);
  const int directory = *component == '\0' ? -1 : resolve(searchPath, typedEnd, component);
  if (directory < 0) {
    return fail(ERROR_PATH_NOT_FOUND);
  }
  if (const auto error = fs.unreadable.find(directory); error != fs.unreadable.end()) {
    return fail(error->second);
  }
  if (auto left = fs.vanishesAfter.find(directory); left != fs.vanishesAfter.end()) {
    if (left->second == 0) {
      return fail(ERROR_PATH_NOT_FOUND);
    }
    --left->second;
  }
  const bool directoriesOnly = searchOp == FindExSearchLimitToDirectories;
  if (directory == fs.hold.directory && !directoriesOnly) {
    ++fs.heldMatches;
  }
  if (directory == fs.hold.before && std::this_thread::get_id() == fs.walkThread) {
    holdChanged.wait_for(lock, kLongestHold, [&fs] { return fs.workerHeld; });
    if (directoriesOnly && !fs.holdReleased) {
      fs.holdReleased = true;
      holdChanged.notify_all();
    }
  }
  if (memo != nullptr &&
      std::find(memosInUse.begin(), memosInUse.end(), memo) != memosInUse.end()) {
    ++fs.memoShared;
  }
  auto* find = new FakeFind{directory, compileComponent(component), 0, directoriesOnly, memo};
  if (const auto breaks = fs.breaksOff.find(directory);
      breaks != fs.breaksOff.end() &&
      (!breaks->second.workersOnly || std::this_thread::get_id() != fs.walkThread) &&
      (!breaks->second.subdirectoriesOnly || directoriesOnly)) {
    find->yields = breaks->second.after;
    find->error = directoriesOnly && breaks->second.subdirectoriesError != 0
                      ? breaks->second.subdirectoriesError
                      : breaks->second.error;
    find->workersOnly = breaks->second.workersOnly;
  }
  if (!nextMatch(*find, findData)) {
    const DWORD error = find->yields == 0 ? find->error : ERROR_FILE_NOT_FOUND;
    delete find;
    return fail(error);
  }
  ++fs.openHandles;
  if (memo != nullptr) {
    memosInUse.push_back(memo);
  }
  fs.mostOpenHandles = std::max(fs.mostOpenHandles, fs.openHandles);
  return find;
}

}  // namespace

// The fake reads its tree anew each time; of the memo it only tells whether
// two open searches were given the same one.
HANDLE PortFindFirstFile(std::string_view typed, const char* found, FINDEX_SEARCH_OPS searchOp,
                         WIN32_FIND_DATAA* findData, DirectoryMemo* memo, DWORD /*additionalFlags*/,
                         int /*examiners*/) {
  try {
    std::string searchPath(typed);
    searchPath += found;
    return beginSearch(searchPath.c_str(), searchPath.c_str() + typed.size(), searchOp, findData,
                       memo);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

namespace {

// Under the lock: holds a worker's search `find` where the hold says so, and
// lets it go on slowly after.
void holdWorker(std::unique_lock<std::mutex>& lock, FakeFind& find) {
  FakeFileSystem& fs = fakeFileSystem();
  if (find.directory != fs.hold.directory || find.directoriesOnly ||
      std::this_thread::get_id() == fs.walkThread) {
    return;
  }
  if (!fs.workerHeld && find.yielded == fs.hold.after) {
    fs.workerHeld = true;
    holdChanged.notify_all();
    holdChanged.wait_for(lock, kLongestHold, [&fs] { return fs.holdReleased; });
    find.drips = FakeFileSystem::kHoldDrip;
  }
  if (find.drips > 0) {
    --find.drips;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
}

}  // namespace

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* findData) {
  std::unique_lock<std::mutex> lock(fakeMutex);
  FakeFind& find = *static_cast<FakeFind*>(handle);
  FakeFileSystem& fs = fakeFileSystem();
  if (std::this_thread::get_id() == fs.walkThread && find.opener != fs.walkThread && !find.moved) {
    find.moved = true;
    ++fs.searchesMoved;
  }
  holdWorker(lock, find);
  FakeFileSystem::NextOutOfMemory& failing = fs.walkNextOutOfMemory;
  if (failing.times > 0 && find.directory == failing.directory && !find.directoriesOnly &&
      find.yielded >= failing.after && std::this_thread::get_id() == fs.walkThread) {
    --failing.times;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return nextMatch(find, findData) ? 1 : 0;
}

BOOL FindClose(HANDLE handle) {
  std::lock_guard<std::mutex> lock(fakeMutex);
  auto* find = static_cast<FakeFind*>(handle);
  if (find->memo != nullptr) {
    memosInUse.erase(std::find(memosInUse.begin(), memosInUse.end(), find->memo));
  }
  delete find;
  --fakeFileSystem().openHandles;
  return 1;
}

HANDLE PortCreateFile(std::string_view typed, const char* found) {
  FakeFileSystem& fs = fakeFileSystem();
  try {
    const std::string path = std::string(typed) + found;
    std::lock_guard<std::mutex> lock(fakeMutex);
    ++fs.createFileCalls;
    if (fs.identityError != 0) {
      return fail(fs.identityError);
    }
    if (fs.workerError != 0 && std::this_thread::get_id() != fs.walkThread) {
      return fail(fs.workerError);
    }
    if (noHandleLeft()) {
      return fail(ERROR_TOO_MANY_OPEN_FILES);
    }
    const char* begin = path.c_str();
    const int directory = resolve(begin, begin + typed.size(), begin + path.size());
    if (directory < 0) {
      return fail(ERROR_PATH_NOT_FOUND);
    }
    ++fs.openFiles;
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(directory) + 1);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  *information = BY_HANDLE_FILE_INFORMATION{};
  information->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  const int directory = static_cast<int>(reinterpret_cast<std::intptr_t>(file) - 1);
  const std::map<int, FakeIdentity>& identities = fakeFileSystem().identities;
  const auto given = identities.find(directory);
  const FakeIdentity identity = given != identities.end()
                                    ? given->second
                                    : FakeIdentity{1, static_cast<DWORD>(directory)};
  information->dwVolumeSerialNumber = identity.volume;
  information->nFileIndexLow = identity.index;
  return 1;
}

BOOL CloseHandle(HANDLE /*object*/) {
  std::lock_guard<std::mutex> lock(fakeMutex);
  --fakeFileSystem().openFiles;
  return 1;
}

HANDLE GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

BOOL GetProcessAffinityMask(HANDLE /*process*/, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
  const int cpus = std::clamp(fakeFileSystem().cpus, 1, 63);
  *processMask = (DWORD_PTR{1} << cpus) - 1;
  *systemMask = *processMask;
  return 1;
}

bool PortNameLost(const WIN32_FIND_DATAA& record) {
  return std::strchr(record.cFileName, '?') != nullptr;
}
