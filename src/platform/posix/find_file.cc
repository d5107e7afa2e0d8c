// The port's PortFindFirstFile, for the walk, and FindNextFileA and FindClose
// over POSIX directories.
//
// A search path is split into a directory part and the final component, and
// the directory part read as a POSIX path, as search_path.h says. Only the
// entries that the search yields are kept, examined as directory_listing.h
// says; they come in the directory's own order. A search reads its directory
// a batch at a time, as it is asked for more, so that a huge directory costs
// no more than a batch; its descriptor, and a large fetch's helper threads,
// stay until the last batch is read, or the search is closed. The calls keep
// no state but the handle's own and what the caller keeps in a DirectoryMemo,
// so that any number of searches can be under way, on any threads. None of
// them throws: memory that runs out is ERROR_NOT_ENOUGH_MEMORY, as on
// Windows. A FindNextFileA that fails for it leaves the search where it was,
// its large fetch given way: the next call goes on from the same entry.
//
// A search for files whose caller gives a memo leaves there the entries that
// may be directories, once it has read its directory to the end; a search for
// directories only of that same directory, with that memo, takes them from
// there instead of reading the directory again, a batch at a time too. A
// walk's search for the subdirectories of a directory comes right after the
// one for its files, so each directory is read once.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/posix/directory_listing.h"
#include "platform/posix/search_path.h"
#include "platform/win32.h"

namespace {

// What searches leave in the memo they were given once they have read their
// last entry, for the thread's next search to take rather than allocate
// anew: a reader, closed, with its buffer; a memo's reader; and the memory
// of a listing. And the memory that each search given the memo builds its
// paths in.
struct Spares {
  std::unique_ptr<DirectoryReader> reader;
  std::unique_ptr<MemoReader> fromMemo;
  Listing listing;
  std::string searchPath;
  std::string directory;
};

// The spares that `memo` keeps, made at the first need; null without memory
// for them.
Spares* sparesOf(DirectoryMemo& memo) {
  if (memo.spares == nullptr) {
    Spares* const made = new (std::nothrow) Spares;
    if (made == nullptr) {
      return nullptr;
    }
    memo.spares = {made, [](void* spares) { delete static_cast<Spares*>(spares); }};
  }
  return static_cast<Spares*>(memo.spares.get());
}

struct FindState {
  CompiledComponent component;  // compiled once, for every name of the directory
  bool directoriesOnly = false;
  DirectoryMemo* memo = nullptr;  // filled as the directory is read, when not null
  // The memo the search was given, if any, which takes back what the search
  // is through with once it has read its last entry.
  DirectoryMemo* given = nullptr;
  std::unique_ptr<DirectoryReader> reader;  // null once every entry has been read
  // Or, for directories only, what a memo held, taken from it, and how far
  // it has been yielded.
  std::unique_ptr<MemoReader> fromMemo;
  Listing listing;  // the batch being yielded
  std::size_t next = 0;
};

// Every field of the record but the bytes after the name's NUL, which a
// caller reads nothing of: two records a directory, for each of its entries.
void fill(WIN32_FIND_DATAA* findData, const Listing& listing, const ListedEntry& entry) {
  findData->ftLastAccessTime = FILETIME{};
  findData->dwReserved0 = 0;
  findData->dwReserved1 = 0;
  findData->cAlternateFileName[0] = '\0';
  findData->dwFileAttributes = entry.attributes;
  findData->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  findData->nFileSizeLow = static_cast<DWORD>(entry.size);
  findData->ftLastWriteTime = entry.lastWriteTime;
  findData->ftCreationTime = entry.lastWriteTime;
  // The listing holds no name that the record cannot.
  const char* name = listing.nameOf(entry);
  std::memcpy(findData->cFileName, name, std::strlen(name) + 1);
}

void dropListing(FindState& state) {
  state.listing.names.clear();
  state.listing.entries.clear();
  state.next = 0;
}

// The spares of the memo the search was given, made as the search began;
// null without them.
Spares* sparesFor(const FindState& state) {
  return state.given != nullptr ? static_cast<Spares*>(state.given->spares.get()) : nullptr;
}

// The directory's reader, once every entry has been read: it goes to the
// spares, unless a large fetch has made it other than plain.
void finishReading(FindState& state) {
  Spares* const spares = sparesFor(state);
  if (spares != nullptr && spares->reader == nullptr && mayServeAgain(*state.reader)) {
    resetReader(state.reader.get());
    spares->reader = std::move(state.reader);
  }
  state.reader.reset();
}

// The most memory of a listing, or of a memo's entries, that a search leaves
// for the next: what a plain batch's takes, whose records fill kBufferSize
// bytes at most, with room to grow. A large fetch's batches take eight times
// that, and a directory of many subdirectories any amount: kept, it would
// stay beside every later search of the thread, the walk's once memory has
// run out.
constexpr std::size_t kMostKept = 4 * DirectoryReader::kBufferSize;

// The memo being yielded, once it has all been: what it holds goes back to
// the memo it was taken from, emptied, unless another search has filled that
// one since or it holds more than kMostKept, and its reader to the spares.
void finishMemo(FindState& state) {
  MemoReader& reader = *state.fromMemo;
  DirectoryMemo& taken = reader.memo;
  DirectoryMemo* const home = state.given;
  if (taken.names.capacity() + taken.types.capacity() > kMostKept) {
    std::string().swap(taken.names);
    std::vector<unsigned char>().swap(taken.types);
  }
  taken.directory.clear();
  taken.names.clear();
  taken.types.clear();
  if (home != nullptr && !home->complete && home->names.empty() && home->types.empty()) {
    home->directory.swap(taken.directory);
    home->names.swap(taken.names);
    home->types.swap(taken.types);
  }
  Spares* const spares = sparesFor(state);
  if (spares != nullptr && spares->fromMemo == nullptr) {
    resetMemoReader(&reader);
    spares->fromMemo = std::move(state.fromMemo);
  }
  state.fromMemo.reset();
}

// Once every entry has been yielded: the listing's memory goes to the spares,
// unless it is more than a plain batch's.
void finishListing(FindState& state) {
  Spares* const spares = sparesFor(state);
  const Listing& listing = state.listing;
  const std::size_t held =
      listing.names.capacity() + listing.entries.capacity() * sizeof(ListedEntry);
  if (spares != nullptr && spares->listing.entries.capacity() == 0 && held <= kMostKept) {
    spares->listing.names.swap(state.listing.names);
    spares->listing.entries.swap(state.listing.entries);
  }
}

// Reads batches until one yields an entry, or there are no more. Returns 0
// or the Win32 error; an empty listing then means the end. Throws
// std::bad_alloc when memory runs out, with the search where it was: the
// next call reads on from there.
DWORD readMore(FindState& state) {
  dropListing(state);
  while (state.fromMemo != nullptr && state.listing.entries.empty()) {
    const DWORD error = listFromMemo(state.fromMemo.get(), state.component, &state.listing);
    if (error != 0 || state.fromMemo->end) {
      finishMemo(state);
    }
    if (error != 0) {
      dropListing(state);
      return error;
    }
  }
  while (state.reader != nullptr && state.listing.entries.empty()) {
    const DWORD error = readBatch(state.reader.get(), state.component, state.directoriesOnly,
                                  &state.listing, state.memo);
    if (error != 0) {
      state.reader.reset();
      dropListing(state);
      return error;
    }
    if (state.reader->end) {
      finishReading(state);
      if (state.memo != nullptr) {
        state.memo->complete = true;
        state.memo = nullptr;
      }
    }
  }
  if (state.listing.entries.empty() && state.reader == nullptr && state.fromMemo == nullptr) {
    finishListing(state);
  }
  return 0;
}

// The search for `searchPath`, whose typed text ends at `typedEnd`, with
// the spares of its memo, if any.
HANDLE beginSearch(const char* searchPath, const char* typedEnd, FINDEX_SEARCH_OPS searchOp,
                   WIN32_FIND_DATAA* findData, DirectoryMemo* memo, Spares* spares,
                   DWORD additionalFlags, int examiners) {
  const char* component = finalComponent(searchPath, typedEnd);
  if (*component == '\0') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string built;
  std::string& directory = spares != nullptr ? spares->directory : built;
  posixPath(searchPath, typedEnd, component, &directory);
  auto state = std::make_unique<FindState>();
  state->component = compileComponent(component);
  state->directoriesOnly = searchOp == FindExSearchLimitToDirectories;
  state->given = memo;
  if (spares != nullptr) {
    state->listing.names.swap(spares->listing.names);
    state->listing.entries.swap(spares->listing.entries);
  }
  DWORD error = 0;
  if (state->directoriesOnly && memo != nullptr && memo->complete && memo->directory == directory) {
    // Taken, not copied: the memo is empty again for the next search.
    if (spares != nullptr && spares->fromMemo != nullptr) {
      state->fromMemo = std::move(spares->fromMemo);
    } else {
      state->fromMemo = std::make_unique<MemoReader>();
    }
    DirectoryMemo& taken = state->fromMemo->memo;
    taken.directory.swap(memo->directory);
    taken.names.swap(memo->names);
    taken.types.swap(memo->types);
    taken.complete = true;
    memo->complete = false;
    error = readMore(*state);
  } else {
    if (!state->directoriesOnly && memo != nullptr) {
      memo->directory = directory;
      memo->names.clear();
      memo->types.clear();
      memo->complete = false;
      state->memo = memo;
    }
    if (spares != nullptr && spares->reader != nullptr) {
      state->reader = std::move(spares->reader);
    } else {
      state->reader = std::make_unique<DirectoryReader>();
    }
    state->reader->largeFetch = (additionalFlags & FIND_FIRST_EX_LARGE_FETCH) != 0;
    state->reader->examiners.allowed = std::clamp(examiners, 1, Examiners::kMost);
    error = openDirectory(directory.c_str(), state->reader.get());
    if (error == 0) {
      error = readMore(*state);
    }
  }
  if (error != 0 || state->listing.entries.empty()) {
    SetLastError(error != 0 ? error : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  fill(findData, state->listing, state->listing.entries[0]);
  state->next = 1;
  return state.release();
}

HANDLE outOfMemory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE PortFindFirstFile(std::string_view typed, const char* found, FINDEX_SEARCH_OPS searchOp,
                         WIN32_FIND_DATAA* findData, DirectoryMemo* memo, DWORD additionalFlags,
                         int examiners) {
  try {
    Spares* const spares = memo != nullptr ? sparesOf(*memo) : nullptr;
    std::string built;
    std::string& searchPath = spares != nullptr ? spares->searchPath : built;
    searchPath.assign(typed);
    searchPath += found;
    return beginSearch(searchPath.c_str(), searchPath.c_str() + typed.size(), searchOp, findData,
                       memo, spares, additionalFlags, examiners);
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* findData) {
  auto& state = *static_cast<FindState*>(handle);
  if (state.next >= state.listing.entries.size()) {
    DWORD error;
    try {
      error = readMore(state);
    } catch (const std::bad_alloc&) {
      dropListing(state);  // read again by the next call
      error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (error != 0 || state.listing.entries.empty()) {
      SetLastError(error != 0 ? error : ERROR_NO_MORE_FILES);
      return 0;
    }
  }
  fill(findData, state.listing, state.listing.entries[state.next++]);
  return 1;
}

BOOL FindClose(HANDLE handle) {
  delete static_cast<FindState*>(handle);
  return 1;
}

bool PortNameLost(const WIN32_FIND_DATAA& /*record*/) {
  return false;
}
