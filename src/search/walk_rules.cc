#include "search/walk_rules.h"

#include <cstring>

namespace {

bool isDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The identity of `level`'s directory, read once; false when it has none
// that can be read. A read that failed for a lack of resources is tried
// again the next time, and reported through `lacking`.
bool levelIdentity(const WalkLevel& level, std::size_t typedLength, DirectoryIdentity* identity,
                   bool* lacking) {
  std::lock_guard<std::mutex> lock(level.identityMutex);
  if (level.identityState == WalkLevel::Identity::kUnread) {
    // Its directory part followed by ".": the directory itself.
    char path[MAX_PATH + 1];
    std::memcpy(path, level.directory, level.directoryLength);
    path[level.directoryLength] = '.';
    path[level.directoryLength + 1] = '\0';
    if (readDirectoryIdentity(path, typedLength, &level.identity)) {
      level.identityState = WalkLevel::Identity::kKnown;
    } else if (failureOf(GetLastError()) == Failure::kShortOfResources) {
      *lacking = true;
      return false;
    } else {
      level.identityState = WalkLevel::Identity::kUnknown;
    }
  }
  *identity = level.identity;
  return level.identityState == WalkLevel::Identity::kKnown;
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
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_DIRECTORY:
      return true;
    default:
      // A malformed name or a path too long may be the final component's.
      return false;
  }
}

bool reportsFile(const WIN32_FIND_DATAA& entry, std::size_t nameRoom) {
  return (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) == 0 &&
         std::strlen(entry.cFileName) < nameRoom;
}

Descent entersSubdirectory(const WIN32_FIND_DATAA& entry, const char* name, int room,
                           int patternLength, const WalkLevel& level) {
  if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 || isDotEntry(name)) {
    return Descent::kPassOver;
  }
  if (!subdirectoryFits(std::strlen(name), patternLength, room)) {
    return Descent::kPassOver;
  }
  const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return link || level.belowLink ? Descent::kLooksAtIdentity : Descent::kEnter;
}

Descent leadsBack(const char* path, const WalkLevel& level, std::size_t typedLength) {
  DirectoryIdentity target;
  if (!readDirectoryIdentity(path, typedLength, &target)) {
    // A dangling link or one without access is entered as any other
    // subdirectory: its own search fails or not.
    return failureOf(GetLastError()) == Failure::kShortOfResources ? Descent::kCannotTell
                                                                  : Descent::kEnter;
  }
  for (const WalkLevel* above = &level; above != nullptr; above = above->parent) {
    DirectoryIdentity identity;
    bool lacking = false;
    if (levelIdentity(*above, typedLength, &identity, &lacking) && identity == target) {
      return Descent::kPassOver;
    }
    if (lacking) {
      return Descent::kCannotTell;
    }
  }
  return Descent::kEnter;
}
