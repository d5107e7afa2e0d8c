// The entries of one directory that one find-file search yields, read a
// batch at a time, with what the search is told of each.
//
// Every read is the same three steps. Parse: the batch's records, of which
// only what a search needs is kept: those that match the final component
// (asked for directories only: those that may be one), and any name that
// takes MAX_PATH bytes or more left out, as no Win32 record can hold it. A
// directory (d_type DT_DIR), "." and "..", and a hidden entry are not
// examined: the core reads nothing of them but their attributes, which the
// name and the type already tell, so their size and times are left 0.
// Examine: the rest, as batch_examination.h says, on the calling thread or,
// in a large fetch, on as many threads as the search allows. Yield: the
// entries in the directory's own order; one whose examination failed for
// other than its being gone or closed is left out, and the read fails with
// the first such error once the rest of the directory has been read, so that
// every entry that can be examined is yielded and the failure is still told.
#ifndef DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_
#define DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/posix/batch_examination.h"
#include "platform/posix/directory_records.h"
#include "platform/posix/wildcard.h"
#include "platform/win32.h"

inline bool isDotName(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A name that begins with '.' is hidden; "." and ".." are not.
inline bool isHiddenName(const char* name) {
  return name[0] == '.' && !isDotName(name);
}

// A directory open for reading, a batch of entries at a time.
//
// A search asked for large fetches (FIND_FIRST_EX_LARGE_FETCH), once it has
// read its first batch as any other (so that its first entry comes as soon)
// and found it filled half its buffer or more (so that a small directory
// costs what it costs in any search), reads kLargeBufferSize of entries at a
// time, into two buffers: while a batch is examined, on up to
// `examiners.allowed` threads, the caller reads the next one, which the next
// call then takes. Where memory runs out, the large fetch gives way: its
// helpers are let go and its spare buffer given back, and once the batches it
// has read are yielded the search reads plain ones on the calling thread.
struct DirectoryReader {
  static constexpr std::size_t kBufferSize = 32 * 1024;
  static constexpr std::size_t kLargeBufferSize = 256 * 1024;

  DirectoryRecords records;
  // The batch being taken: `bytes` of records in `buffer` of `bufferSize`.
  // `pending` while it has not been yielded, so that a read that ran out of
  // memory takes the same batch again.
  std::unique_ptr<char[]> buffer;
  std::size_t bufferSize = 0;
  std::size_t bytes = 0;
  bool pending = false;
  bool lastBatchHalfFull = false;  // of a plain buffer or more: a large fetch reads larger ones
  bool largeFetch = false;         // asked for, and not given way
  // The large fetch's: the next batch, read while the last was examined
  // (`aheadRead`; or the error of that read).
  std::unique_ptr<char[]> ahead;
  std::size_t aheadBytes = 0;
  bool aheadRead = false;
  int aheadError = 0;
  Examiners examiners;
  std::vector<Examination> examinations;  // of the batch being taken
  bool end = false;                        // every entry has been read
  // The error of the first entry that could not be examined, for the read to
  // fail with at its end.
  DWORD failure = 0;

  DirectoryReader() = default;
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
  ~DirectoryReader();
};

// Whether `reader`, which has read every entry, can serve another search
// (resetReader): it reads plain batches, and no helper of a large fetch runs.
bool mayServeAgain(const DirectoryReader& reader);

// Makes `reader` as new, closed, keeping its plain buffer and the memory of
// its examinations for the next search.
void resetReader(DirectoryReader* reader);

// Opens the directory at the POSIX path `path`. Returns 0, or the Win32 error
// that tells why it cannot be read.
DWORD openDirectory(const char* path, DirectoryReader* reader);

// Reads the next batch of the directory's entries (as many as one read of the
// directory gives) and appends to `listing` those whose names match
// `component`, and of those only what may be a directory when
// `directoriesOnly`. Every entry that may be a directory also goes to `memo`,
// unless it is null. Sets `reader->end` once there are no more. Returns 0, or
// the Win32 error: of the read, or, once there are no more, of an entry that
// could not be examined. Throws std::bad_alloc when memory runs out, with the
// reader and the memo as they were before the call, but for the large fetch,
// which has given way: the next call takes the same batch. What it appended
// to `listing` is then the caller's to drop.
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

// Makes `reader`, which has yielded its memo, as new for another, keeping
// the memory of its directory's examinations; its memo is the caller's to
// empty.
void resetMemoReader(MemoReader* reader);

// Appends to `listing` those of the next kBatch entries of `reader`'s memo
// that a search for directories only with `component` yields, and sets
// `reader->end` after the last. Returns 0, or the Win32 error. Throws
// std::bad_alloc when memory runs out, with the reader as it was before the
// call.
DWORD listFromMemo(MemoReader* reader, const CompiledComponent& component, Listing* listing);

#endif  // DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_
