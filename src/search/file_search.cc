#include "search/file_search.h"

#include <cstring>

#include "search/directory_identity.h"
#include "search/path_text.h"

// One level of the walk while its descent is under way, in that level's frame:
// where its directory part ends in the path, and its directory's identity once
// a link below it has asked for it.
struct SearchLevel {
  SearchLevel* parent;
  std::size_t directoryEnd;
  // Whether the walk came to this level through a link or a junction: below
  // one, a plain subdirectory too can be a directory of the walk (a link up
  // to an ancestor's parent leads back down to that ancestor).
  bool belowLink;
  bool enteringLink;  // whether the subdirectory being walked is a link
  bool identityRead;
  bool identityKnown;
  DirectoryIdentity identity;
};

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
  descending = nullptr;
  return scanDirectory(collector);
}

bool FileSearch::leadsBack() {
  DirectoryIdentity target;
  if (!readDirectoryIdentity(path, &target)) {
    return false;  // entered as any other; its enumeration fails or not on its own
  }
  for (SearchLevel* level = descending; level != nullptr; level = level->parent) {
    if (!level->identityRead) {
      // The level's directory is its directory part followed by "."; the two
      // bytes written over are put back.
      char* end = path + level->directoryEnd;
      const char kept[2] = {end[0], end[1]};
      end[0] = '.';
      end[1] = '\0';
      level->identityKnown = readDirectoryIdentity(path, &level->identity);
      level->identityRead = true;
      end[0] = kept[0];
      end[1] = kept[1];
    }
    if (level->identityKnown && level->identity == target) {
      return true;
    }
  }
  return false;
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
    // Larger batches from the file system; the same entries, in the same order.
    FindHandle handle(FindFirstFileExA(path, FindExInfoStandard, &record, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH));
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
  FindHandle handle(FindFirstFileExA(path, FindExInfoBasic, &record, FindExSearchLimitToDirectories,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!handle.valid()) {
    return count;
  }
  const bool belowLink =
      descending != nullptr && (descending->belowLink || descending->enteringLink);
  SearchLevel self{
      descending, static_cast<std::size_t>(namePosition - path), belowLink, false, false, false,
      {}};
  descending = &self;
  do {
    copyBounded(namePosition, static_cast<std::size_t>(room), record.cFileName);
    if ((record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (record.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 || isDotEntry(namePosition)) {
      continue;
    }
    const int n = static_cast<int>(std::strlen(namePosition));
    if (patternLength + n + 2 >= room) {
      continue;
    }
    // Only a link or a junction can lead back to a directory of the walk, so
    // outside them a plain subdirectory is entered without a further call.
    self.enteringLink = (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((self.enteringLink || self.belowLink) && leadsBack()) {
      continue;
    }
    copyBounded(namePosition + n, static_cast<std::size_t>(room - n), "/");
    copyBounded(namePosition + n + 1, static_cast<std::size_t>(room - n - 1), pattern);
    count += scanDirectory(collector);
  } while (FindNextFileA(handle.value, &record) != 0);
  descending = self.parent;
  return count;
}
