// The listing's collector: what the search reports goes into a FileList, and
// from there to the output a batch at a time.
#ifndef DIRPEEK_LISTING_FILE_COLLECTOR_H_
#define DIRPEEK_LISTING_FILE_COLLECTOR_H_

#include <cstddef>
#include <cstdio>

#include "listing/file_list.h"
#include "search/file_collector.h"

// With an output stream, the list holds one batch at most: as soon as it holds
// a block of entries, or its text block has no room left for another path, the
// collector prints its rows there and empties it, so that the rows come while
// the search runs and memory does not grow with the listing. The first row is
// a batch of its own, printed at once, however long the search takes to find
// the next ones. A failed write throws WriteError (listing/report.h) out of
// the search, which ends the walk there.
struct FileCollector::State {
  FileList& list;
  std::FILE* output = nullptr;   // where full batches go; null keeps every entry
  std::size_t batchEntries = 1;  // the entries of a full batch: 1 until one is printed
};

#endif  // DIRPEEK_LISTING_FILE_COLLECTOR_H_
