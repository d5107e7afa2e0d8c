#include "listing/list_pattern.h"

#include <cstdio>

#include "listing/file_collector.h"
#include "listing/file_list.h"
#include "listing/report.h"
#include "search/file_search.h"

namespace {

// Whether the list holds a whole batch: the next entry might need a block
// more.
bool batchFull(const FileCollector::State& state) {
  const FileList& list = state.list;
  return list.size() == state.batchEntries || (list.size() != 0 && list.textLeft < MAX_PATH);
}

}  // namespace

void FileCollector::add(const char* path, const WIN32_FIND_DATAA& findData) {
  const long long size = static_cast<long long>(
      (static_cast<unsigned long long>(findData.nFileSizeHigh) << 32) | findData.nFileSizeLow);
  state.list.append(path, size, findData.ftLastWriteTime);
  if (state.output != nullptr && batchFull(state)) {
    printList(state.output, state.list);
    state.list.clear();
    state.batchEntries = FileList::kEntriesPerBlock;
  }
}

void listPattern(const char* argument) {
  FileList list;
  // The batch is taken before the search begins, so that the listing needs no
  // more memory while the walk's threads take theirs.
  list.reserve(FileList::kEntriesPerBlock);
  FileCollector::State state{list, stdout};
  FileCollector collector{state};
  FileSearch search;
  search.start(argument, 0, collector);
  printList(stdout, list);
}
