#include "search/file_search.h"

#include <cstring>

#include "search/path_text.h"
#include "search/walk.h"
#include "search/walk_rules.h"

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
  // Reading ahead pays only where there is a tree to walk.
  const bool descends = recursive && levelDescends(roomOf(std::strlen(path)));
  return walk(WalkSearch{path, pattern, patternLength, recursive}, collector,
              descends ? readAheadCpus() : 0);
}
