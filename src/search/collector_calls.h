// The sink that a FileSearch reports each matching file to.
#ifndef DIRPEEK_SEARCH_COLLECTOR_CALLS_H_
#define DIRPEEK_SEARCH_COLLECTOR_CALLS_H_

#include <string>

#include "platform/win32.h"

// Which offset from UTC a file's stamps take in local time, by the file
// system of the volume that holds the file. Most keep UTC (NTFS, ReFS, exFAT,
// a share's, and every volume of the port): each stamp takes the zone's
// offset at its own moment, a July stamp its summer time all winter. FAT
// keeps local time, which Windows makes UTC with the zone's bias of the
// moment it reads it: that bias gives the stored time back, and so every
// stamp of such a volume takes it, as Windows' own tools show them.
enum class StampOffset : unsigned char { kOwn, kOfTheMoment };

// The search knows nothing of it but these calls. Its state and the calls
// are defined by what the search is linked with: the listing's collector for
// dirpeek (listing/listing_collector.h), a recorder of their own for the
// search's tests.
struct FileCollector {
  struct State;
  State& state;

  // Called once for each matching file, with its full path as the search holds
  // it at that moment, its find data and the offset its stamps take, on the
  // thread that runs the search.
  void add(const char* path, const WIN32_FIND_DATAA& findData,
           StampOffset offset = StampOffset::kOwn);

  // The same in two steps, for files found on other threads: `prepare`
  // appends what `add` would make of one file to `rows`, on any thread and on
  // several at once; `addPrepared` takes `count` files so prepared, on the
  // thread that runs the search, as `add` would have taken them one by one.
  // `prepare` may throw std::bad_alloc.
  void prepare(std::string& rows, const char* path, const WIN32_FIND_DATAA& findData,
               StampOffset offset = StampOffset::kOwn) const;
  void addPrepared(const std::string& rows, int count);

  // Called once for each directory (or name) that could not be read for an
  // error the user must hear of, with its path as the listing builds it (a
  // directory's ends in its separator; the current one, whose directory part
  // is empty, is "."), and the Win32 error, on the thread
  // that runs the search, in the walk's order: after the files reported
  // from it, before those below it. A directory that is missing, cannot be
  // read for its access, or matches nothing is no such error.
  void cannotRead(const char* path, DWORD error);
};

#endif  // DIRPEEK_SEARCH_COLLECTOR_CALLS_H_
