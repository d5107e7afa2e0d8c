#include "search/file_search.h"

#include <cstring>

#include "search/path_text.h"

namespace {

// Owns one open find handle, so that it is closed however its level ends,
// an exception from the collector included.
struct FindHandle {
  HANDLE value;

  explicit FindHandle(HANDLE handle) : value(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (valid()) {
      FindClose(value);
    }
  }

  bool valid() const { return value != INVALID_HANDLE_VALUE; }
};

bool isDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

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
  WIN32_FIND_DATAA record{};
  int count = 0;

  // Match phase: the files of this directory that match the final component.
  const int room = static_cast<int>(MAX_PATH - std::strlen(path));
  char* namePosition = fileNamePart(path);
  // What the buffer can hold after the directory part. A name that does not
  // fit whole would be reported under a path that is not the file's, so such
  // a file is passed over, as a subdirectory that does not fit is.
  const std::size_t nameRoom = MAX_PATH - static_cast<std::size_t>(namePosition - path);
  {
    FindHandle handle(FindFirstFileA(path, &record));
    *namePosition = '\0';
    if (handle.valid()) {
      do {
        if ((record.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) != 0 ||
            std::strlen(record.cFileName) >= nameRoom) {
          continue;
        }
        copyBounded(namePosition, nameRoom, record.cFileName);
        collector.add(path, record);
        ++count;
      } while (FindNextFileA(handle.value, &record) != 0);
    }
  }

  // Descent phase: every visible subdirectory whose search path still fits.
  if (!recursive || room < 16) {
    return count;
  }
  // Only directories matter here; the hint lets the platform skip the rest
  // (the attributes are still tested below, as the hint is only advisory).
  copyBounded(namePosition, 4, "*.*");
  FindHandle handle(
      FindFirstFileExA(path, FindExInfoBasic, &record, FindExSearchLimitToDirectories, nullptr, 0));
  if (!handle.valid()) {
    return count;
  }
  do {
    copyBounded(namePosition, static_cast<std::size_t>(room), record.cFileName);
    if ((record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (record.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 || isDotEntry(namePosition)) {
      continue;
    }
    const int n = static_cast<int>(std::strlen(namePosition));
    if (patternLength + n + 2 < room) {
      copyBounded(namePosition + n, static_cast<std::size_t>(room - n), "/");
      copyBounded(namePosition + n + 1, static_cast<std::size_t>(room - n - 1), pattern);
      count += scanDirectory(collector);
    }
  } while (FindNextFileA(handle.value, &record) != 0);
  return count;
}
