#include "search/file_search.h"

#include <cstring>

#include "search/path_text.h"
#include "search/read_directory.h"
#include "search/walk.h"

int FileSearch::start(const char* argument, int flags, FileCollector& collector) {
  copyBounded(path, MAX_PATH, argument);
  copyBounded(pattern, MAX_PATH, fileNamePart(path));
  recursive = (flags & 1) != 0;
  if (collapseDoubleStars(pattern)) {
    recursive = true;
  }
  patternLength = static_cast<int>(std::strlen(pattern));
  return scanDirectory(collector);
}

int FileSearch::scanDirectory(FileCollector& collector) {
  // Reading ahead pays only where there is a tree to walk: where the top
  // has its descent read.
  const WalkSearch search{pattern, patternLength, recursive,
                          static_cast<std::size_t>(fileNamePart(path) - path)};
  return walk(search, path, collector,
              readsDescent(recursive, std::strlen(path)) ? readAheadCpus() : 0);
}
