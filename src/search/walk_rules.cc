#include "search/walk_rules.h"

#include <cstring>

namespace {

bool isDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

Failure failureOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
      return Failure::kNone;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_PAGEFILE_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
      return Failure::kShortOfResources;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return Failure::kPassedOver;
    default:
      return Failure::kTold;
  }
}

bool isLackOfMemory(DWORD error) {
  return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

bool cannotOpenDirectory(DWORD error) {
  // A malformed name or a path too long may be the final component's.
  return failureOf(error) == Failure::kPassedOver && error != ERROR_INVALID_NAME &&
         error != ERROR_BAD_PATHNAME && error != ERROR_FILENAME_EXCED_RANGE;
}

bool reportsFile(const WIN32_FIND_DATAA& entry, std::size_t nameRoom) {
  return (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) == 0 &&
         std::strlen(entry.cFileName) < nameRoom;
}

SubdirectoryVerdict entersSubdirectory(const WIN32_FIND_DATAA& entry, const char* name, int room,
                                       int patternLength, bool belowLink) {
  if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 || isDotEntry(name)) {
    return SubdirectoryVerdict::kPassOver;
  }
  if (!subdirectoryFits(std::strlen(name), patternLength, room)) {
    return SubdirectoryVerdict::kPassOver;
  }
  const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return link || belowLink ? SubdirectoryVerdict::kLooksAtIdentity : SubdirectoryVerdict::kEnter;
}
