// The files that one pattern's search reported, in the order it met them.
#ifndef DIRPEEK_LISTING_FILE_LIST_H_
#define DIRPEEK_LISTING_FILE_LIST_H_

#include <string>
#include <vector>

#include "platform/win32.h"

struct FileEntry {
  std::string path;
  long long size;
  FILETIME lastWriteTime;  // UTC, as the platform gave it
};

struct FileList {
  std::vector<FileEntry> entries;
};

#endif  // DIRPEEK_LISTING_FILE_LIST_H_
