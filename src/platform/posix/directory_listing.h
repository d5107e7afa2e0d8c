// The entries of one directory that one find-file search yields, read in one
// go, with what the search is told of each.
//
// Only what a search needs is kept and examined: of a directory's entries,
// those that match the final component (asked for directories only: those
// that may be one). A directory (d_type DT_DIR), "."
// and "..", and a hidden entry are never examined: the core reads nothing of
// them but their attributes, which the name and the type already tell, so
// their size and times are left 0. A link, an entry of unknown type and a
// plain entry are examined with fstatat; a link is described by its target (a
// dangling one by itself) and reported as a reparse point. An entry gone
// since the directory was read, or that cannot be examined for its access, is
// passed over; one whose examination fails for any other error (I/O, the
// network) is left out too, and the read fails with that error once the rest
// of the directory has been read, so that every entry that can be examined
// is yielded and the failure is still told.
#ifndef DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_
#define DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/wildcard.h"
#include "platform/win32.h"

struct ListedEntry {
  std::uint32_t name;  // offset of the NUL-terminated name in Listing::names
  DWORD attributes;
  std::uint64_t size;
  FILETIME lastWriteTime;
};

struct Listing {
  std::string names;
  std::vector<ListedEntry> entries;
  const char* nameOf(const ListedEntry& entry) const { return names.data() + entry.name; }
};

inline bool isDotName(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A name that begins with '.' is hidden; "." and ".." are not.
inline bool isHiddenName(const char* name) {
  return name[0] == '.' && !isDotName(name);
}

// An entry of a batch being examined on several threads, in the batch's
// order.
struct BatchEntry {
  const char* name;  // in the batch's buffer
  unsigned char type;
  bool examined;  // it needs fstatat
  bool yielded;   // the search yields it: false once fstatat says otherwise
  DWORD error;    // why it could not be examined, to fail the read with
  ListedEntry entry;
};

// A directory open for reading, a batch of entries at a time.
//
// A search asked for large fetches (FIND_FIRST_EX_LARGE_FETCH), once it has
// read its first batch as any other (so that its first entry comes as soon)
// and found it filled half its buffer or more (so that a small directory
// costs what it costs in any search),
// reads kLargeBufferSize of entries at a time and examines a batch's entries
// on up to kMostThreads threads (the CPUs the process may run on): helpers it
// starts for that batch, and the caller once it has read the next batch, which
// the next call then yields. The helpers are joined before the call returns.
// So the layer runs threads of its own only inside one call, keeps none
// between calls, and yields the same entries in the same order as one thread.
// Where no thread can be started, the caller examines them alone.
struct DirectoryReader {
  static constexpr std::size_t kBufferSize = 32 * 1024;
  static constexpr std::size_t kLargeBufferSize = 256 * 1024;
  static constexpr int kMostThreads = 16;

  int fd = -1;
#ifdef __linux__
  std::unique_ptr<char[]> buffer;  // for getdents64
  std::size_t bufferSize = kBufferSize;
  bool largeFetch = false;
  int examiners = 1;  // the threads that may examine a large batch, the caller's included
  bool lastBatchFull = false;  // half the buffer or more: a large fetch reads larger ones
  // Once it fetches large batches: the threads that examine one, the next
  // batch, read while the last was examined (-1: none, for `aheadError`),
  // and the entries of the batch being examined.
  int threads = 1;
  std::unique_ptr<char[]> ahead;
  ssize_t aheadBytes = -1;
  int aheadError = 0;
  std::vector<BatchEntry> batch;
#else
  DIR* stream = nullptr;
  bool largeFetch = false;  // one thread examines each batch
  int examiners = 1;
#endif
  bool end = false;  // every entry has been read
  // The error of the first entry that could not be examined, for the read to
  // fail with at its end.
  DWORD failure = 0;

  DirectoryReader() = default;
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
  ~DirectoryReader();
};

// Opens the directory at the POSIX path `path`. Returns 0, or the Win32 error
// that tells why it cannot be read.
DWORD openDirectory(const char* path, DirectoryReader* reader);

// Reads the next batch of the directory's entries (as many as one read of the
// directory gives) and appends to `listing` those whose names match
// `component`, and of those only what may be a directory when
// `directoriesOnly`. Every entry that may be a directory also goes to `memo`,
// unless it is null. Sets `reader->end` once there are no more. Returns 0, or
// the Win32 error: of the read, or, once there are no more, of an entry that
// could not be examined. Throws std::bad_alloc when memory runs out.
DWORD readBatch(DirectoryReader* reader, const CompiledComponent& component, bool directoriesOnly,
                Listing* listing, DirectoryMemo* memo);

// A complete memo being yielded by a search for directories only, as if its
// directory were read again now.
struct MemoReader {
  static constexpr std::size_t kBatch = 1024;

  DirectoryMemo memo;
  std::size_t at = 0;     // the next name's offset in memo.names
  std::size_t index = 0;  // and its index in memo.types
  // The directory, opened only to examine a link or an entry of unknown type.
  DirectoryReader directory;
  bool end = false;  // every entry has been yielded
};

// Appends to `listing` those of the next kBatch entries of `reader`'s memo
// that a search for directories only with `component` yields, and sets
// `reader->end` after the last. Returns 0, or the Win32 error. Throws
// std::bad_alloc when memory runs out.
DWORD listFromMemo(MemoReader* reader, const CompiledComponent& component, Listing* listing);

// The FILETIME of a POSIX time stamp; one outside what a FILETIME holds
// (before 1601, or after 30828) is the value no conversion accepts.
FILETIME toFileTime(std::int64_t seconds, long nanoseconds);

#endif  // DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_
