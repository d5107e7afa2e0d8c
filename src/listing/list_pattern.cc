#include "listing/list_pattern.h"

#include <cstdio>
#include <memory>

#include "listing/listing_collector.h"
#include "listing/file_list.h"
#include "listing/local_time.h"
#include "listing/report.h"
#include "listing/row_writer.h"
#include "listing/text_output.h"
#include "search/file_search.h"

long listPattern(const char* argument) {
  FileList list;
  // The batch is taken before the search begins, so that the listing needs no
  // more memory while the walk's threads take theirs.
  list.reserve(FileList::kEntriesPerBlock);
  const auto offsets = std::make_unique<LocalOffsets>();
  FileCollector::State state{list, stdout, *offsets};
  state.rowPaths = isTerminal(stdout) ? PathText::kShown : PathText::kBytes;
  state.messagePaths = isTerminal(stderr) ? PathText::kShown : PathText::kBytes;
  FileCollector collector{state};
  FileSearch search;
  search.start(argument, 0, collector);
  printList(stdout, list, *offsets, state.rowPaths);
  finishUnreadable(state);
  return state.unreadable;
}
