#include "listing/list_pattern.h"

#include <cstdio>

#include "listing/file_list.h"
#include "listing/report.h"
#include "search/file_collector.h"
#include "search/file_search.h"

bool listPattern(const char* argument) {
  FileList list;
  list.reserve(4096);
  FileCollector collector{list};
  FileSearch search;
  search.start(argument, 0, collector);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!printEntry(stdout, list[i])) {
      return false;
    }
  }
  // msvcrt's fflush can return 0 after a write failed; the stream's error
  // flag tells on every platform.
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}
