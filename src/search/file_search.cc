#include "search/file_search.h"

#include <cstring>

#include "search/find_handle.h"
#include "search/path_text.h"
#include "search/read_ahead.h"
#include "search/walk_rules.h"

int FileSearch::start(const char* argument, int flags, FileCollector& collector) {
  copyBounded(path, MAX_PATH, argument);
  char* name = fileNamePart(path);
  copyBounded(pattern, MAX_PATH, name);
  recursive = (flags & 1) != 0;
  if (collapseDoubleStars(pattern)) {
    recursive = true;
  }
  patternLength = static_cast<int>(std::strlen(pattern));
  typed = TypedPart{static_cast<std::size_t>(name - path), recursive ? &memo : nullptr};
  descending = nullptr;
  enteringLink = false;
  // Reading ahead pays only where there is a tree to walk.
  if (recursive && std::strlen(path) <= MAX_PATH - 16) {
    const int workers = readAheadWorkers();
    if (workers > 0) {
      return walkAhead(*this, collector, workers);
    }
  }
  return scanDirectory(collector);
}

int FileSearch::scanDirectory(FileCollector& collector) {
  // One record serves every level: a level reads what it needs of an entry
  // before it descends, and the next FindNextFileA fills the record again, so
  // no level's frame holds one and a deep tree fits a small stack.
  WIN32_FIND_DATAA& record = this->record;
  int count = 0;

  // Match phase: the files of this directory that match the final component.
  const int room = static_cast<int>(MAX_PATH - std::strlen(path));
  char* namePosition = fileNamePart(path);
  // What the buffer can hold after the directory part. A name that does not
  // fit whole would be reported under a path that is not the file's, so such
  // a file is passed over, as a subdirectory that does not fit is.
  const std::size_t nameRoom = MAX_PATH - static_cast<std::size_t>(namePosition - path);
  {
    // Larger batches from the file system; the same entries, in the same order.
    FindHandle handle(FindFirstFileExA(path, FindExInfoStandard, &record, FindExSearchNameMatch,
                                       typedPartHint(&typed), FIND_FIRST_EX_LARGE_FETCH));
    *namePosition = '\0';
    if (handle.valid()) {
      count = reportMatches(handle.value, record, path, namePosition, nameRoom, collector);
    }
  }

  // Descent phase: every visible subdirectory whose search path still fits.
  if (!recursive || room < 16) {
    return count;
  }
  // Only directories matter here; the hint lets the platform skip the rest
  // (the attributes are still tested, as the hint is only advisory).
  copyBounded(namePosition, 4, "*.*");
  FindHandle handle(FindFirstFileExA(path, FindExInfoBasic, &record, FindExSearchLimitToDirectories,
                                     typedPartHint(&typed), FIND_FIRST_EX_LARGE_FETCH));
  if (!handle.valid()) {
    return count;
  }
  WalkLevel self;
  self.parent = descending;
  self.directory = path;
  self.directoryLength = static_cast<std::size_t>(namePosition - path);
  self.belowLink = enteringLink || (descending != nullptr && descending->belowLink);
  descending = &self;
  do {
    copyBounded(namePosition, static_cast<std::size_t>(room), record.cFileName);
    // A subdirectory that may lead back but cannot be told for a lack of
    // resources is not entered: the walk must end.
    if (entersSubdirectory(record, path, namePosition, room, patternLength, self, typed) !=
        Descent::kEnter) {
      continue;
    }
    const int n = static_cast<int>(std::strlen(namePosition));
    copyBounded(namePosition + n, static_cast<std::size_t>(room - n), "/");
    copyBounded(namePosition + n + 1, static_cast<std::size_t>(room - n - 1), pattern);
    enteringLink = (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    count += scanDirectory(collector);
  } while (FindNextFileA(handle.value, &record) != 0);
  descending = self.parent;
  return count;
}
