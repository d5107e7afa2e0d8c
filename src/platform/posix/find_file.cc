// FindFirstFileA, FindNextFileA and FindClose over opendir/readdir.
//
// A search path is split at its last '/', '\' or ':' into a directory part and
// the final component. The directory part names a POSIX directory once a
// leading drive prefix ("C:") is dropped and every '\' is read as '/'; an empty
// one is the current directory. Entries come in the directory's own order, and
// only an entry whose name matches the final component is examined with stat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/posix/characters.h"
#include "platform/posix/wildcard.h"
#include "platform/win32.h"

namespace {

struct FindState {
  DIR* directory;
  std::string component;
};

bool isSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

const char* finalComponent(const char* searchPath) {
  const char* name = searchPath;
  for (const char* p = searchPath; *p != '\0'; p = CharNextA(p)) {
    if (isSeparator(*p)) {
      name = p + 1;
    }
  }
  return name;
}

std::string posixDirectory(const char* begin, const char* end) {
  const bool asciiLetter = (*begin >= 'A' && *begin <= 'Z') || (*begin >= 'a' && *begin <= 'z');
  if (end - begin >= 2 && asciiLetter && begin[1] == ':') {
    begin += 2;
  }
  if (begin == end) {
    return ".";
  }
  std::string directory;
  directory.reserve(static_cast<std::size_t>(end - begin));
  while (begin < end) {
    const std::size_t length = characterLength(begin);
    if (length == 1 && *begin == '\\') {
      directory += '/';
    } else {
      directory.append(begin, length);
    }
    begin += length;
  }
  return directory;
}

// FILETIME ticks for a POSIX time stamp; a time before 1601 wraps to the
// two's-complement value, as the arithmetic is done modulo 2^64.
FILETIME toFileTime(const struct timespec& time) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(time.tv_sec) * 10000000u +
                              static_cast<std::uint64_t>(time.tv_nsec / 100) + 116444736000000000u;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void fill(WIN32_FIND_DATAA* findData, const char* name, const struct stat& status) {
  *findData = WIN32_FIND_DATAA{};
  DWORD attributes = 0;
  if (S_ISDIR(status.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  }
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  findData->dwFileAttributes = attributes;
  const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  findData->nFileSizeLow = static_cast<DWORD>(size);
  findData->ftLastWriteTime = toFileTime(status.st_mtim);
  findData->ftCreationTime = findData->ftLastWriteTime;
  findData->ftLastAccessTime = toFileTime(status.st_atim);
  std::size_t length = std::strlen(name);
  if (length >= MAX_PATH) {
    length = MAX_PATH - 1;
  }
  std::memcpy(findData->cFileName, name, length);
  findData->cFileName[length] = '\0';
}

// Reads on to the next entry that matches and can be examined.
bool nextMatch(FindState& state, WIN32_FIND_DATAA* findData) {
  const int directoryFd = dirfd(state.directory);
  while (const dirent* entry = readdir(state.directory)) {
    if (!matchesComponent(state.component.c_str(), entry->d_name)) {
      continue;
    }
    struct stat status;
    // A link is described by its target; a dangling one by itself. An entry
    // that can be described neither way (gone since readdir) is passed over.
    if (fstatat(directoryFd, entry->d_name, &status, 0) != 0 &&
        fstatat(directoryFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    fill(findData, entry->d_name, status);
    return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileA(const char* searchPath, WIN32_FIND_DATAA* findData) {
  const char* component = finalComponent(searchPath);
  if (*component == '\0') {
    return INVALID_HANDLE_VALUE;
  }
  DIR* directory = opendir(posixDirectory(searchPath, component).c_str());
  if (directory == nullptr) {
    return INVALID_HANDLE_VALUE;
  }
  auto* state = new (std::nothrow) FindState{directory, component};
  if (state == nullptr || !nextMatch(*state, findData)) {
    closedir(directory);
    delete state;
    return INVALID_HANDLE_VALUE;
  }
  return state;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* findData) {
  return nextMatch(*static_cast<FindState*>(handle), findData) ? 1 : 0;
}

BOOL FindClose(HANDLE handle) {
  auto* state = static_cast<FindState*>(handle);
  closedir(state->directory);
  delete state;
  return 1;
}
