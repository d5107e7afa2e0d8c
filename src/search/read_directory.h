// Reading one directory of the walk, by the walk rules, in two calls: the
// match, which reports the files that match the level's final component, and
// the descent, which finds with "*.*" the subdirectories the walk enters. The
// walk and the workers that read ahead of it read every directory with these
// two; what to do when one of them fails is the caller's.
#ifndef DIRPEEK_SEARCH_READ_DIRECTORY_H_
#define DIRPEEK_SEARCH_READ_DIRECTORY_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "search/collector_calls.h"
#include "search/find_handle.h"
#include "search/loop_check.h"
#include "search/platform_calls.h"
#include "search/read_ahead_budget.h"
#include "search/walk_rules.h"
#include "search/walk_search.h"

// A subdirectory that the descent enters.
struct Subdirectory {
  std::uint32_t name;  // offset in Answer::subdirectoryNames
  bool link;           // a link or a junction
};

// A match's open search and the entry it is at, for the walk to go on with:
// a worker's, handed over when the walk came to its directory, or the walk's
// own, where the platform could not give its next entry for a lack of memory.
struct OpenMatch {
  FindHandle search;
  WIN32_FIND_DATAA record;
  // Whether the entry in `record` has been taken: the match goes on from the
  // search's next one.
  bool taken = false;
  // A worker's: the memo that its search fills, which becomes the walk's, for
  // the descent. The walk's own search fills the walk's.
  std::unique_ptr<DirectoryMemo> memo;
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
  // A match to go on with: a worker's, handed over with the rows it had
  // prepared, or the walk's own (OpenMatch).
  std::unique_ptr<OpenMatch> open;
  // The walk's own: the entries whose names are lost (nameLost) that a
  // descent met while it may yet be made again, each as its path and a NUL,
  // a directory's with a '/', for tellLost.
  std::string lost;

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
  char* path;  // MAX_PATH bytes
  const WalkSearch& search;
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

// Where a read's findings go, and whose read it is.
struct FileSink {
  FileCollector& collector;
  // The walk's own read reports each file to `collector` as it is found and
  // counts it in `count`. A worker's has `collector` prepare each file's row
  // and keeps it in the answer, as far as `allowance` allows.
  bool onWalk;
  int* count;
  Allowance* allowance;
  // A worker's: set when the walk ends, for it to give its directory up at
  // once, and when the walk waits for its directory, for it to hand its
  // match over at the next entry.
  const std::atomic<bool>* giveUp;
  const std::atomic<bool>* wanted;
};

FileSink walkSink(FileCollector& collector, int& count);
FileSink workerSink(FileCollector& collector, Allowance& allowance, const std::atomic<bool>& giveUp,
                    const std::atomic<bool>& wanted);

// How a read ended.
enum class ReadEnd : unsigned char {
  kComplete,  // every entry was read, or there was none
  // A search failed, or memory ran out while the answer grew: for
  // ReadResult::error, which failureOf (walk_rules.h) says what to do about.
  kFailed,
  // A worker's read stopped before the end: the walk ends, the answer would
  // outgrow the allowance, or an entry's name is lost, which the walk tells.
  kStopped,
  kHandedOver,  // a worker's match went to the walk, which waits for it
};

// What a read tells of how it went, for the steps that follow it
// (directory_read_steps.h).
struct ReadResult {
  ReadEnd end = ReadEnd::kComplete;
  DWORD error = 0;     // why it failed
  bool begun = false;  // the match's search began: files may have been reported
  // The walk's match failed for a lack of memory with its search left open
  // in Answer::open, to go on from where it stopped.
  bool leftOpen = false;
};

// The match of `directory`: from its first entry, or where `answer.open`
// holds a match, from where that one is. Its files are reported or kept, as
// the sink says. What it reported before a failure stays reported; a match
// that has begun is never made again: an entry whose name is lost stops a
// worker's match, and the walk's tells it at once. A worker hands its match
// over to the walk when the walk wants it (kHandedOver). Where the walk's own
// search could not give its next entry for a lack of memory, and the
// platform's search goes on from there when asked again, the match fails
// with the search left open in `answer.open` (where there was memory for
// that; ReadResult::leftOpen), for the walk to go on with once it has made
// room, or to close.
// Never throws but what the collector throws.
ReadResult readMatch(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                     Answer& answer);

// Whether a directory whose search path (its directory part and final
// component) is `searchPathLength` bytes long has its descent read: where
// the search is recursive and the path bound lets the level descend.
bool readsDescent(bool recursive, std::size_t searchPathLength);

// Whether the descent is read after a match that ended with `matched`: not
// where the match's search could not open the directory (cannotOpenDirectory
// in walk_rules.h), which the descent's would fail for the same way. A match
// that found nothing that matches leaves the descent to be read.
bool descentFollows(const ReadResult& matched);

// The descent of `directory`: keeps in `answer` the subdirectories that the
// walk enters, in the order the directory yields them, those found before a
// failure of its search included. Those that may lead back are looked at once
// its search is closed; one whose loop check cannot be made for a lack of
// resources fails the descent, and it keeps those before it, but on the
// `lastTry`, where that one is passed over. An entry whose name is lost stops
// a worker's descent; the walk's keeps it in `answer.lost`, or on the last
// try tells it at once. Never throws but what the collector throws.
ReadResult readDescent(Reader& reader, const DirectoryToRead& directory, const FileSink& sink,
                       Answer& answer, bool lastTry);

// Tells the collector of the lost names that `answer` keeps, and lets them
// go: once the directory has been read for good, so that each is told once.
void tellLost(FileCollector& collector, Answer& answer);

#endif  // DIRPEEK_SEARCH_READ_DIRECTORY_H_
