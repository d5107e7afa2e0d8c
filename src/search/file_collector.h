// The sink that a FileSearch reports each matching file to.
#ifndef DIRPEEK_SEARCH_FILE_COLLECTOR_H_
#define DIRPEEK_SEARCH_FILE_COLLECTOR_H_

#include "platform/win32.h"

struct FileList;

struct FileCollector {
  FileList& list;

  // Called once for each matching file, with its full path as the search holds
  // it at that moment and its find data. Defined with the list it fills.
  void add(const char* path, const WIN32_FIND_DATAA& findData);
};

#endif  // DIRPEEK_SEARCH_FILE_COLLECTOR_H_
