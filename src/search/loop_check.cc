#include "search/loop_check.h"

#include <cstring>

#include "search/path_text.h"
#include "search/platform_calls.h"

namespace {

// The identity of `level`'s directory, read once; false when it has none
// that can be read. A read that failed for a lack of resources is tried
// again the next time, and reported through `lacking`.
bool levelIdentity(const WalkLevel& level, std::size_t typedLength, DirectoryIdentity* identity,
                   bool* lacking) {
  std::lock_guard<std::mutex> lock(level.identityMutex);
  if (level.identityState == WalkLevel::Identity::kUnread) {
    // In the form \\?\ of its path, the directory part alone.
    char path[MAX_PATH + 1];
    writeDirectoryItself(level, path);
    if (readDirectoryIdentity(path, typedLength, level.verbatim, &level.identity)) {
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

void makeTopLevel(WalkLevel& level, const char* directory, std::size_t length) {
  level.name = directory;
  level.nameLength = length;
  level.directoryLength = length;
  level.separator = subdirectorySeparator(directory, length);
}

void makeLevel(WalkLevel& level, const WalkLevel& parent, const char* name, bool link) {
  level.parent = &parent;
  level.name = name;
  level.nameLength = std::strlen(name);
  level.directoryLength = parent.directoryLength + level.nameLength + 1;
  level.belowLink = parent.belowLink || link;
  level.verbatim = parent.verbatim || windowsChangesName(name);
  level.separator = parent.separator;
  level.link = link;
  level.stamps = parent.stamps;
}

void writeDirectory(const WalkLevel& level, char* path) {
  std::size_t end = level.directoryLength;
  for (const WalkLevel* at = &level; at != nullptr; at = at->parent) {
    if (at->parent != nullptr) {
      path[--end] = level.separator;
    }
    end -= at->nameLength;
    std::memcpy(path + end, at->name, at->nameLength);
  }
}

void writeDirectoryItself(const WalkLevel& level, char* path) {
  writeDirectory(level, path);
  copyBounded(path + level.directoryLength, 2, ".");
}

SubdirectoryVerdict leadsBack(const char* path, const WalkLevel& level, std::size_t typedLength,
                              bool verbatim) {
  DirectoryIdentity target;
  if (!readDirectoryIdentity(path, typedLength, verbatim, &target)) {
    // A dangling link or one without access is entered as any other
    // subdirectory: its own search fails or not.
    return failureOf(GetLastError()) == Failure::kShortOfResources
               ? SubdirectoryVerdict::kCannotTell
               : SubdirectoryVerdict::kEnter;
  }
  for (const WalkLevel* above = &level; above != nullptr; above = above->parent) {
    DirectoryIdentity identity;
    bool lacking = false;
    if (levelIdentity(*above, typedLength, &identity, &lacking) && identity == target) {
      return SubdirectoryVerdict::kPassOver;
    }
    if (lacking) {
      return SubdirectoryVerdict::kCannotTell;
    }
  }
  return SubdirectoryVerdict::kEnter;
}
