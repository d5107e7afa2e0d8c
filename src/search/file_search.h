// One pattern's walk over directories through the platform's find-file calls.
#ifndef DIRPEEK_SEARCH_FILE_SEARCH_H_
#define DIRPEEK_SEARCH_FILE_SEARCH_H_

#include "platform/win32.h"
#include "search/collector_calls.h"

struct FileSearch {
  // The working path: the directory part of the directory being read, then
  // the name being looked at (or the level's final component while it starts).
  // The walk reads every directory of its own in it; each worker that reads
  // ahead has a buffer of its own.
  char path[MAX_PATH];
  // The final component with each "**" written as '*', for the deeper levels.
  char pattern[MAX_PATH];
  int patternLength;
  bool recursive;

  // Sets the search up from one pattern and runs it from the pattern's
  // directory. Bit 0 of `flags` makes it recursive even without "**". Returns
  // the number of files reported to `collector` over all levels. (listPattern
  // passes no flags and counts what its collector holds; the flag, the count
  // and scanDirectory are the record's all the same, for any other caller, and
  // the tests hold them.)
  int start(const char* argument, int flags, FileCollector& collector);

  // Searches the level named by the directory part of `path` with the final
  // component that `path` holds, then, when recursive, every visible
  // subdirectory below it, depth first (search/walk.h). Where the process may
  // run on more than one CPU, workers read the directories ahead; the reports
  // and their order are the same. Returns the number of files reported.
  int scanDirectory(FileCollector& collector);
};

#endif  // DIRPEEK_SEARCH_FILE_SEARCH_H_
