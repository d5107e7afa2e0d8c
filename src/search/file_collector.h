// The sink that a FileSearch reports each matching file to.
#ifndef DIRPEEK_SEARCH_FILE_COLLECTOR_H_
#define DIRPEEK_SEARCH_FILE_COLLECTOR_H_

#include "platform/win32.h"

// The search knows nothing of it but `add`. Its state and `add` are defined
// by what the search is linked with: the listing's collector for dirpeek
// (listing/file_collector.h), a recorder of their own for the search's tests.
struct FileCollector {
  struct State;
  State& state;

  // Called once for each matching file, with its full path as the search holds
  // it at that moment and its find data, on the thread that runs the search.
  void add(const char* path, const WIN32_FIND_DATAA& findData);
};

#endif  // DIRPEEK_SEARCH_FILE_COLLECTOR_H_
