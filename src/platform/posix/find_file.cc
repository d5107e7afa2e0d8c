// FindFirstFileA, FindNextFileA and FindClose over opendir/readdir.
//
// A search path is split at its last '/', '\' or ':' into a directory part and
// the final component. The directory part names a POSIX directory once a
// leading drive prefix ("C:") is dropped and every '\' is read as '/'; an empty
// one is the current directory. Entries come in the directory's own order, and
// only an entry whose name matches the final component is examined with stat.
// A symbolic link is examined through to its target and reported as a reparse
// point.
// Asked for directories only, the layer passes over, without a stat, every
// entry whose type readdir tells and that is neither a directory nor a link.
//
// A recursive search reads each directory twice in a row: once for the files
// that match, then once more, asking for directories only, for its
// subdirectories. So the names of the last directory read to its end are
// kept, and when the one search that comes next asks for the directories of
// that same directory, it takes them instead of reading it again. Its entries
// are still examined afresh.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/characters.h"
#include "platform/posix/search_path.h"
#include "platform/posix/wildcard.h"
#include "platform/win32.h"

namespace {

// One directory's entries as readdir gave them: names, and their types.
struct Listing {
  std::string directory;  // the POSIX path it was read from; empty for none
  std::string names;      // each name followed by its NUL
  std::vector<unsigned char> types;
};

// The last directory read to its end, for the next search only.
Listing lastListing;

// Behind a find handle. Running out of memory throws std::bad_alloc out of
// the calls, which is reported, rather than making a directory look empty.
struct FindState {
  int directoryFd = -1;
  DIR* directory = nullptr;  // while reading; null while replaying `listing`
  std::string component;
  bool directoriesOnly;
  Listing listing;  // what has been read so far, or what is being replayed
  std::size_t nextName = 0;
  std::size_t nextType = 0;
  bool complete = false;  // readdir has reached the end

  FindState() = default;
  FindState(const FindState&) = delete;
  FindState& operator=(const FindState&) = delete;
  ~FindState() {
    if (directory != nullptr) {
      closedir(directory);
    } else if (directoryFd >= 0) {
      close(directoryFd);
    }
  }
};

struct Entry {
  const char* name;
  unsigned char type;
};

bool nextEntry(FindState& state, Entry* entry) {
  if (state.directory == nullptr) {
    if (state.nextType == state.listing.types.size()) {
      return false;
    }
    entry->name = state.listing.names.c_str() + state.nextName;
    entry->type = state.listing.types[state.nextType++];
    state.nextName += std::strlen(entry->name) + 1;
    return true;
  }
  const dirent* read = readdir(state.directory);
  if (read == nullptr) {
    state.complete = true;
    return false;
  }
  state.listing.names.append(read->d_name, std::strlen(read->d_name) + 1);
  state.listing.types.push_back(read->d_type);
  entry->name = read->d_name;
  entry->type = read->d_type;
  return true;
}

// Closes the search; a directory read to its end is kept for the next one.
void finish(std::unique_ptr<FindState> state) {
  if (state->directory != nullptr && state->complete) {
    lastListing = std::move(state->listing);
  }
}

// FILETIME ticks for a POSIX time stamp; a time before 1601 wraps to the
// two's-complement value, as the arithmetic is done modulo 2^64.
FILETIME toFileTime(const struct timespec& time) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(time.tv_sec) * 10000000u +
                              static_cast<std::uint64_t>(time.tv_nsec / 100) + 116444736000000000u;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// A symbolic link is reported as a reparse point, as Windows reports its links
// and junctions, with the attributes of its target besides.
void fill(WIN32_FIND_DATAA* findData, const char* name, const struct stat& status, bool link) {
  *findData = WIN32_FIND_DATAA{};
  DWORD attributes = link ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
  if (S_ISDIR(status.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  }
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  findData->dwFileAttributes = attributes;
  const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  findData->nFileSizeLow = static_cast<DWORD>(size);
  findData->ftLastWriteTime = toFileTime(status.st_mtim);
  findData->ftCreationTime = findData->ftLastWriteTime;
  findData->ftLastAccessTime = toFileTime(status.st_atim);
  std::size_t length = std::strlen(name);
  if (length >= MAX_PATH) {
    length = MAX_PATH - 1;
  }
  std::memcpy(findData->cFileName, name, length);
  findData->cFileName[length] = '\0';
}

// Reads on to the next entry that matches and can be examined.
bool nextMatch(FindState& state, WIN32_FIND_DATAA* findData) {
  Entry entry;
  while (nextEntry(state, &entry)) {
    if (state.directoriesOnly && entry.type != DT_DIR && entry.type != DT_LNK &&
        entry.type != DT_UNKNOWN) {
      continue;
    }
    if (!matchesComponent(state.component.c_str(), entry.name)) {
      continue;
    }
    struct stat status;
    bool link = entry.type == DT_LNK;
    if (entry.type == DT_UNKNOWN) {
      if (fstatat(state.directoryFd, entry.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;
      }
      link = S_ISLNK(status.st_mode);
    }
    // A link is described by its target; a dangling one by itself. An entry
    // that can be described neither way (gone since readdir) is passed over.
    if ((entry.type != DT_UNKNOWN || link) &&
        fstatat(state.directoryFd, entry.name, &status, 0) != 0 &&
        fstatat(state.directoryFd, entry.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    fill(findData, entry.name, status, link);
    return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileExA(const char* searchPath, FINDEX_INFO_LEVELS /*infoLevel*/, void* findData,
                        FINDEX_SEARCH_OPS searchOp, void* /*searchFilter*/,
                        DWORD /*additionalFlags*/) {
  Listing kept = std::move(lastListing);
  lastListing = Listing{};
  const char* component = finalComponent(searchPath);
  if (*component == '\0') {
    return INVALID_HANDLE_VALUE;
  }
  std::string directory = posixPath(searchPath, component);
  auto state = std::make_unique<FindState>();
  state->component = component;
  state->directoriesOnly = searchOp == FindExSearchLimitToDirectories;
  if (state->directoriesOnly && !kept.directory.empty() && kept.directory == directory) {
    state->directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    state->listing = std::move(kept);
  } else {
    state->directory = opendir(directory.c_str());
    state->directoryFd = state->directory != nullptr ? dirfd(state->directory) : -1;
    state->listing.directory = std::move(directory);
  }
  if (state->directoryFd < 0) {
    return INVALID_HANDLE_VALUE;
  }
  if (!nextMatch(*state, static_cast<WIN32_FIND_DATAA*>(findData))) {
    finish(std::move(state));
    return INVALID_HANDLE_VALUE;
  }
  return state.release();
}

HANDLE FindFirstFileA(const char* searchPath, WIN32_FIND_DATAA* findData) {
  return FindFirstFileExA(searchPath, FindExInfoStandard, findData, FindExSearchNameMatch, nullptr,
                          0);
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* findData) {
  return nextMatch(*static_cast<FindState*>(handle), findData) ? 1 : 0;
}

BOOL FindClose(HANDLE handle) {
  finish(std::unique_ptr<FindState>(static_cast<FindState*>(handle)));
  return 1;
}
