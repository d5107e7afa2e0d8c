// FindFirstFileA, FindFirstFileExA, FindNextFileA and FindClose over POSIX
// directories.
//
// A search path is split at its last '/', '\' or ':' into a directory part and
// the final component. The directory part names a POSIX directory once a
// leading drive prefix ("C:") is dropped and every '\' is read as '/'; an empty
// one is the current directory. A directory is read in one go, and its entries
// come in its own order. What is examined with stat, and what is left 0, is
// said in directory_listing.h: in short, a matching file, a link and an entry
// of unknown type are; a directory, "." and ".." and a hidden entry are not,
// as the search reads nothing of those but their attributes. A symbolic link
// is examined through to its target and reported as a reparse point. Asked
// for directories only, the layer passes over every entry whose type the
// directory tells and that is neither a directory nor a link.
//
// A recursive search asks for each directory twice in a row: for the files
// that match, then, asking for directories only, for its subdirectories. The
// entries of the last directory searched are kept, and when the one search
// that comes next asks for the directories of that same directory, it takes
// them instead of reading it again. Below the top level, the directories the
// search will ask for are read ahead (read_ahead.h).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/directory_listing.h"
#include "platform/posix/read_ahead.h"
#include "platform/posix/search_path.h"
#include "platform/posix/wildcard.h"
#include "platform/win32.h"

namespace {

// Behind a find handle. Running out of memory throws std::bad_alloc out of
// the calls, which is reported, rather than making a directory look empty.
struct FindState {
  std::shared_ptr<Directory> directory;
  Listing listing;
  std::string component;
  bool useMatches = false;  // the listing's matches were worked out for `component`
  bool directoriesOnly = false;
  std::size_t next = 0;
};

// The last search for a directory's files, for the descent that may follow.
struct Kept {
  std::shared_ptr<Directory> directory;
  Listing listing;
};
Kept kept;

// The descents under way, innermost last.
std::vector<FindState*> descents;

// Whether `entry` is one to yield, examining it first where that is needed.
bool yields(FindState& state, ListedEntry& entry) {
  if (state.directoriesOnly && entry.type != DT_DIR && entry.type != DT_LNK &&
      entry.type != DT_UNKNOWN) {
    return false;  // before matching: most entries are files
  }
  const char* name = state.listing.nameOf(entry);
  const bool matched =
      state.useMatches ? entry.matches : matchesComponent(state.component.c_str(), name);
  if (!matched) {
    return false;
  }
  if (name[0] == '.') {  // ".", "..", or hidden: the name and type tell all
    return !state.directoriesOnly || entry.type == DT_DIR;
  }
  if (entry.type == DT_DIR) {
    return true;
  }
  if (entry.examined == Examined::kNotYet) {
    examine(state.directory->fd, state.listing, &entry);
  }
  return entry.examined == Examined::kYes;
}

void fill(WIN32_FIND_DATAA* findData, const Listing& listing, const ListedEntry& entry) {
  *findData = WIN32_FIND_DATAA{};
  findData->dwFileAttributes = attributesOf(listing, entry);
  findData->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  findData->nFileSizeLow = static_cast<DWORD>(entry.size);
  findData->ftLastWriteTime = entry.lastWriteTime;
  findData->ftCreationTime = entry.lastWriteTime;
  const char* name = listing.nameOf(entry);
  std::size_t length = std::strlen(name);
  if (length >= MAX_PATH) {
    length = MAX_PATH - 1;
  }
  std::memcpy(findData->cFileName, name, length);
  findData->cFileName[length] = '\0';
}

bool nextMatch(FindState& state, WIN32_FIND_DATAA* findData) {
  while (state.next < state.listing.entries.size()) {
    ListedEntry& entry = state.listing.entries[state.next++];
    if (yields(state, entry)) {
      fill(findData, state.listing, entry);
      return true;
    }
  }
  return false;
}

void finish(std::unique_ptr<FindState> state) {
  if (state->directoriesOnly) {
    descents.erase(std::find(descents.begin(), descents.end(), state.get()), descents.end());
    doneBelow(*state->directory);
  } else {
    kept = Kept{std::move(state->directory), std::move(state->listing)};
  }
}

// Whether `text` is `parent` followed by one name and a '/'.
bool namesSubdirectoryOf(const std::string& text, const std::string& parent) {
  if (text.size() < parent.size() + 2 || text.compare(0, parent.size(), parent) != 0 ||
      text.back() != '/') {
    return false;
  }
  const std::string name = text.substr(parent.size(), text.size() - parent.size() - 1);
  return finalComponent(name.c_str()) == name.c_str();
}

// The directory the search path's directory part names: prepared ahead, or
// read now. Null when it cannot be read.
std::shared_ptr<Directory> directoryFor(const char* searchPath, const char* component) {
  const std::string text(searchPath, component);
  std::shared_ptr<Directory> directory;
  if (descents.empty()) {
    dropForeseen();
  } else {
    FindState& descent = *descents.back();
    directory = takeForeseen(*descent.directory, text);
    if (directory == nullptr && namesSubdirectoryOf(text, descent.directory->text)) {
      // Not foreseen. The first search below a descent tells the final
      // component of every deeper one: from here on, the walk is foreseen.
      foreseeBelow(descent.directory, descent.listing, component);
      directory = takeForeseen(*descent.directory, text);
    }
  }
  if (directory != nullptr && !directory->readDirectly) {
    return directory;
  }
  directory = std::make_shared<Directory>();
  directory->text = text;
  directory->searchPathLength = static_cast<int>(std::strlen(searchPath));
  const std::string posix = posixPath(searchPath, component);
  directory->fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory->fd < 0 || !readListing(directory->fd, component, &directory->listing)) {
    return nullptr;
  }
  return directory;
}

}  // namespace

HANDLE FindFirstFileExA(const char* searchPath, FINDEX_INFO_LEVELS /*infoLevel*/, void* findData,
                        FINDEX_SEARCH_OPS searchOp, void* /*searchFilter*/,
                        DWORD /*additionalFlags*/) {
  Kept replay = std::move(kept);
  kept = Kept{};
  const char* component = finalComponent(searchPath);
  if (*component == '\0') {
    return INVALID_HANDLE_VALUE;
  }
  auto state = std::make_unique<FindState>();
  state->component = component;
  state->directoriesOnly = searchOp == FindExSearchLimitToDirectories;
  const std::string_view text(searchPath, static_cast<std::size_t>(component - searchPath));
  if (state->directoriesOnly && replay.directory != nullptr && replay.directory->text == text) {
    state->directory = std::move(replay.directory);
    state->listing = std::move(replay.listing);
  } else {
    state->directory = directoryFor(searchPath, component);
    if (state->directory == nullptr) {
      return INVALID_HANDLE_VALUE;
    }
    state->listing = std::move(state->directory->listing);
  }
  state->useMatches = state->listing.component == state->component;
  if (state->directoriesOnly) {
    descents.push_back(state.get());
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
