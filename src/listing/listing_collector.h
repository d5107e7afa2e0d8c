// The listing's collector: what the search reports goes into a FileList, and
// from there to the output a batch at a time.
#ifndef DIRPEEK_LISTING_LISTING_COLLECTOR_H_
#define DIRPEEK_LISTING_LISTING_COLLECTOR_H_

#include <cstddef>
#include <cstdio>

#include "listing/file_list.h"
#include "listing/local_time.h"
#include "listing/row_writer.h"
#include "search/collector_calls.h"

// The list holds one batch at most: as soon as it holds a block of entries,
// or its text block has no room left for another path, the collector writes
// its rows to the output and empties it, so that the rows come while the
// search runs and memory does not grow with the listing; each batch is
// flushed. Rows prepared on other threads go to the output as they are added,
// after what the list holds, and are flushed at a batch's worth. The first
// row is flushed at once, however long the search takes to find the next. A
// failed write throws WriteError (listing/report.h) out of the search, which
// ends the walk there.
//
// What could not be read is said on `messages`, after the rows found before
// it have been flushed, as "dirpeek: cannot read 'PATH': REASON": the first
// kUnreadableNamed of a search one by one, and the rest counted, for
// finishUnreadable to say how many more there were.
//
// Whether paths are written as a terminal shows them is settled before the
// search begins, for the output and the messages each, so that the rows made
// on every thread are the same bytes.
struct FileCollector::State {
  FileList& list;
  std::FILE* output;
  LocalOffsets& offsets;         // shared by every thread that prepares rows
  std::FILE* messages = stderr;  // where what could not be read is said
  PathText rowPaths = PathText::kBytes;
  PathText messagePaths = PathText::kBytes;
  std::size_t batchEntries = 1;  // the entries of a full batch: 1 until one is printed
  std::size_t unflushed = 0;     // rows written since the last flush
  long unreadable = 0;           // what could not be read, named or not
};

// So many of a search's failures are named; a tree that is gone as a whole
// would otherwise give a line for each of its directories.
constexpr long kUnreadableNamed = 20;

// Says, once the search is done, how many failures were not named.
void finishUnreadable(const FileCollector::State& state);

#endif  // DIRPEEK_LISTING_LISTING_COLLECTOR_H_
