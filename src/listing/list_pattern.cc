#include "listing/list_pattern.h"

#include <cstdio>

#include "listing/file_list.h"
#include "listing/report.h"
#include "search/file_collector.h"
#include "search/file_search.h"

void listPattern(const char* argument) {
  FileList list;
  list.output = stdout;
  list.reserve(FileList::kEntriesPerBlock);
  FileCollector collector{list};
  FileSearch search;
  search.start(argument, 0, collector);
  printList(stdout, list);
}
