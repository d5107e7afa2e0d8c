// One pattern's walk over directories through the platform's find-file calls.
#ifndef DIRPEEK_SEARCH_FILE_SEARCH_H_
#define DIRPEEK_SEARCH_FILE_SEARCH_H_

#include "platform/win32.h"
#include "search/file_collector.h"

struct WalkLevel;

struct FileSearch {
  // The working path: the directory part of the level that is running, then
  // the name being looked at (or the level's final component while it starts).
  // One buffer serves every level of the search.
  char path[MAX_PATH];
  // The final component with each "**" written as '*', for the deeper levels.
  char pattern[MAX_PATH];
  int patternLength;
  bool recursive;
  // How much of every path the search hands to the platform is the pattern's
  // directory part as typed (the rest is names the walk found), and, for a
  // recursive search, where a level's match leaves what the platform saw of
  // its directory for the descent that follows.
  TypedPart typed;
  DirectoryMemo memo;
  // The innermost level whose descent is under way, and through it every
  // level above: the directories that a subdirectory must not lead back to.
  const WalkLevel* descending;
  // Whether the subdirectory being entered is a link or a junction.
  bool enteringLink;
  // The find data of the entry that the running level looks at.
  WIN32_FIND_DATAA record;

  // Sets the search up from one pattern and runs it from the pattern's
  // directory. Bit 0 of `flags` makes it recursive even without "**". Returns
  // the number of files reported to `collector` over all levels.
  //
  // A recursive search reads its directories ahead on worker threads where
  // the process may run on more than one CPU; the reports and their order
  // are those of scanDirectory all the same.
  int start(const char* argument, int flags, FileCollector& collector);

  // Searches the level named by the directory part of `path` with the final
  // component that `path` holds, then, when recursive, every visible
  // subdirectory below it. Returns the number of files reported.
  int scanDirectory(FileCollector& collector);
};

#endif  // DIRPEEK_SEARCH_FILE_SEARCH_H_
