#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/posix/search_path.h"
#include "platform/posix/wildcard.h"

namespace {

struct FakeFind {
  int directory;
  std::string component;
  std::size_t next;
  bool directoriesOnly;
};

bool sameName(const std::string& a, const char* begin, const char* end) {
  if (a.size() != static_cast<std::size_t>(end - begin)) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = begin[i];
    x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x;
    y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y + 32) : y;
    if (x != y) {
      return false;
    }
  }
  return true;
}

// The directory that [begin, end) names, or -1. A drive prefix is skipped.
int resolve(const char* begin, const char* end) {
  FakeFileSystem& fs = fakeFileSystem();
  if (fs.directories.empty()) {
    return -1;
  }
  if (end - begin >= 2 && begin[1] == ':') {
    begin += 2;
  }
  int directory = 0;
  while (begin < end) {
    const char* stop = begin;
    while (stop < end && !isPathSeparator(*stop)) {
      stop = CharNextA(stop);
    }
    if (stop > end) {
      return -1;
    }
    if (stop - begin == 1 && *begin == '.') {
      // the same directory
    } else if (stop > begin) {
      int found = -1;
      for (const FakeEntry& entry : fs.directories[static_cast<std::size_t>(directory)]) {
        if (entry.directory >= 0 && sameName(entry.name, begin, stop)) {
          found = entry.directory;
          break;
        }
      }
      if (found < 0 || static_cast<std::size_t>(found) >= fs.directories.size()) {
        return -1;
      }
      directory = found;
    }
    begin = stop < end ? stop + 1 : end;
  }
  return directory;
}

bool nextMatch(FakeFind& find, WIN32_FIND_DATAA* findData) {
  const std::vector<FakeEntry>& entries =
      fakeFileSystem().directories[static_cast<std::size_t>(find.directory)];
  while (find.next < entries.size()) {
    const FakeEntry& entry = entries[find.next++];
    if (find.directoriesOnly && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      continue;
    }
    if (!matchesComponent(find.component.c_str(), entry.name.c_str())) {
      continue;
    }
    *findData = WIN32_FIND_DATAA{};
    findData->dwFileAttributes = entry.attributes;
    findData->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(entry.size);
    findData->ftLastWriteTime = FILETIME{static_cast<DWORD>(entry.lastWriteTime),
                                         static_cast<DWORD>(entry.lastWriteTime >> 32)};
    std::strncpy(findData->cFileName, entry.name.c_str(), MAX_PATH - 1);
    findData->cFileName[MAX_PATH - 1] = '\0';
    return true;
  }
  return false;
}

}  // namespace

FakeFileSystem& fakeFileSystem() {
  static FakeFileSystem fs;
  return fs;
}

HANDLE FindFirstFileExA(const char* searchPath, FINDEX_INFO_LEVELS /*infoLevel*/, void* data,
                        FINDEX_SEARCH_OPS searchOp, void* /*searchFilter*/,
                        DWORD /*additionalFlags*/) {
  auto* findData = static_cast<WIN32_FIND_DATAA*>(data);
  FakeFileSystem& fs = fakeFileSystem();
  ++fs.findFirstCalls;
  if ((fs.findFirstLimit > 0 && fs.findFirstCalls > fs.findFirstLimit) || fs.directories.empty()) {
    return INVALID_HANDLE_VALUE;
  }
  const char* component = finalComponent(searchPath);
  const int directory = *component == '\0' ? -1 : resolve(searchPath, component);
  if (directory < 0) {
    return INVALID_HANDLE_VALUE;
  }
  if (std::find(fs.enumerating.begin(), fs.enumerating.end(), directory) != fs.enumerating.end()) {
    ++fs.reentered;
  }
  auto* find = new FakeFind{directory, component, 0, searchOp == FindExSearchLimitToDirectories};
  if (!nextMatch(*find, findData)) {
    delete find;
    return INVALID_HANDLE_VALUE;
  }
  ++fs.openHandles;
  fs.enumerating.push_back(directory);
  if (fs.openHandles > fs.mostOpenHandles) {
    fs.mostOpenHandles = fs.openHandles;
  }
  return find;
}

HANDLE FindFirstFileA(const char* searchPath, WIN32_FIND_DATAA* findData) {
  return FindFirstFileExA(searchPath, FindExInfoStandard, findData, FindExSearchNameMatch, nullptr,
                          0);
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* findData) {
  return nextMatch(*static_cast<FakeFind*>(handle), findData) ? 1 : 0;
}

BOOL FindClose(HANDLE handle) {
  FakeFileSystem& fs = fakeFileSystem();
  auto* find = static_cast<FakeFind*>(handle);
  fs.enumerating.erase(std::find(fs.enumerating.begin(), fs.enumerating.end(), find->directory));
  delete find;
  --fs.openHandles;
  return 1;
}

HANDLE CreateFileA(const char* path, DWORD /*desiredAccess*/, DWORD /*shareMode*/,
                   SECURITY_ATTRIBUTES* /*securityAttributes*/, DWORD /*creationDisposition*/,
                   DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  ++fakeFileSystem().createFileCalls;
  const int directory = resolve(path, path + std::strlen(path));
  if (directory < 0) {
    return INVALID_HANDLE_VALUE;
  }
  ++fakeFileSystem().openFiles;
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(directory) + 1);
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  *information = BY_HANDLE_FILE_INFORMATION{};
  information->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  information->dwVolumeSerialNumber = 1;
  information->nFileIndexLow = static_cast<DWORD>(reinterpret_cast<std::intptr_t>(file) - 1);
  return 1;
}

BOOL CloseHandle(HANDLE /*object*/) {
  --fakeFileSystem().openFiles;
  return 1;
}
