// Reading one directory of the walk: the level's match with its final
// component, then its descent with "*.*", by the walk rules. The walk and the
// workers that read ahead of it both read a directory here.
#ifndef DIRPEEK_SEARCH_READ_DIRECTORY_H_
#define DIRPEEK_SEARCH_READ_DIRECTORY_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "search/file_collector.h"
#include "search/loop_check.h"
#include "search/platform_calls.h"
#include "search/read_ahead_budget.h"
#include "search/walk_rules.h"

// A subdirectory that the descent enters.
struct Subdirectory {
  std::uint32_t name;  // offset in Answer::subdirectoryNames
  bool link;           // a link or a junction
};

// A match that a worker had begun when the walk came to its directory: its
// open search, the entry it was at, not yet taken, and the memo that the
// search fills, for the walk to go on with.
struct OpenMatch {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA record;
  std::unique_ptr<DirectoryMemo> memo;

  OpenMatch() = default;
  OpenMatch(const OpenMatch&) = delete;
  OpenMatch& operator=(const OpenMatch&) = delete;
  ~OpenMatch() {
    if (handle != INVALID_HANDLE_VALUE) {
      FindClose(handle);
    }
  }
};

// What reading a directory gives: the files its match reported, where they
// are kept rather than reported at once, as the collector prepared them, and
// the subdirectories its descent enters, in the order the directory yields
// them.
struct Answer {
  std::string rows;  // FileCollector::prepare's
  int rowCount = 0;
  std::string subdirectoryNames;
  std::vector<Subdirectory> subdirectories;
  // Set when a worker handed its match over, with the rows it had prepared.
  std::unique_ptr<OpenMatch> open;
  // The walk's own: the subdirectories its descent met whose names are lost
  // (nameLost), each as its path with a '/' and a NUL, to be told once the
  // directory has been read for good, so that a descent made again tells
  // them once.
  std::string lostSubdirectories;

  // Gives back what its growth left over, once it is complete: it is then
  // kept, maybe for long, and counted by what it holds.
  void shrink() {
    rows.shrink_to_fit();
    subdirectoryNames.shrink_to_fit();
    subdirectories.shrink_to_fit();
  }
  // The memory it holds.
  std::size_t bytes() const {
    return rows.capacity() + subdirectoryNames.capacity() +
           subdirectories.capacity() * sizeof(Subdirectory);
  }
  const char* subdirectoryName(const Subdirectory& subdirectory) const {
    return subdirectoryNames.data() + subdirectory.name;
  }
};

// One thread's means of reading: the path buffer, whose first bytes are the
// directory part of the directory being read, the find data, and the scratch
// memory of its searches, which belongs to this thread alone (none when there
// was no memory for it: a directory is then read for its match and again for
// its descent).
struct Reader {
  char* path;               // MAX_PATH bytes
  std::size_t typedLength;  // how much of every path is the directory part as typed
  int patternLength;        // of the final component below the top
  WIN32_FIND_DATAA record;
  std::unique_ptr<DirectoryMemo> memo;
  // How many threads may examine a huge directory's entries where the
  // platform can: the walk's own reads on several, its workers' on one each
  // (they read theirs alongside).
  int examiners = 1;
};

// The directory to read: its directory part, already in the reader's path,
// the final component to match, and its place in the walk.
struct DirectoryToRead {
  std::size_t directoryLength;
  const char* component;
  const WalkLevel& level;
};

// Where the match's files go: with no allowance (the walk's own reading), to
// `collector` as they are found, counted in `count`; with one (a worker),
// prepared by `collector` and kept in the answer, as far as the allowance
// allows.
struct FileSink {
  FileCollector& collector;
  int* count;
  Allowance* allowance;
  // Set when the walk ends: a worker gives its directory up at once.
  const std::atomic<bool>* giveUp;
  // Set when the walk waits for a worker's directory: the worker hands its
  // match over to the walk at the next entry.
  const std::atomic<bool>* wanted;
};

enum class Outcome {
  kDone,              // every entry was read, or there was none
  kFailed,            // a search failed for what the path names, or was given up
  kShortOfResources,  // a search failed for a lack of descriptors, handles or memory
  kError,             // a search failed for an error the user is told of (isPassedOver)
  kHandedOver,        // a worker's match is the walk's to go on with: Answer::open
};

struct ReadResult {
  Outcome outcome;
  bool matched;      // the match is done, whatever the descent's outcome
  DWORD error = 0;   // why the read ended short of resources or with an error
  DWORD unread = 0;  // the walk's: an error to tell of, though the read went on
};

// Reads `directory`: the match (unless `matched` says it is done), then, when
// the search is recursive and the level descends, the descent, whose
// subdirectories go to `answer`.
//
// A worker's read (with an allowance) ends at the first failure but finding
// nothing. The walk's ends early only when its match could not begin for a
// lack of resources (not `matched`), or its descent failed for one: it may
// then try again from there. A subdirectory whose loop check cannot be made
// for a lack of resources ends the read short of resources too, but on the
// `lastTry`, where it is passed over. Memory that runs out while the answer
// grows ends the read short of resources, and an answer that would hold more
// than the sink's allowance fails it. Otherwise the walk's read goes on past
// a search that failed: one that failed for what the path names silently;
// for an error, or a match that ran short of resources once it had reported
// files, with that error in `unread`, the first of them, for the walk to
// tell of once. What a search yielded before it failed is kept. Never throws
// but what the collector throws.
ReadResult readDirectory(Reader& reader, const DirectoryToRead& directory, bool recursive,
                         const FileSink& sink, Answer& answer, bool matched, bool lastTry);

// The walk goes on with the match that a worker handed over in `answer`, from
// the entry the worker was at, reporting the files to the sink's collector,
// and closes its search; the memo that the search filled becomes the
// reader's, for the descent. However it ends, the match is done. Returns
// the error to tell of when it broke off, as readDirectory's `unread`, or
// 0. Never throws but what the collector throws.
DWORD goOnMatching(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                   Answer& answer);

#endif  // DIRPEEK_SEARCH_READ_DIRECTORY_H_
