// An in-memory stand-in for the find-file calls, linked in place of the POSIX
// layer's by the search's unit tests and fuzzer. Character stepping, matching
// and time conversion are the POSIX layer's own.
#ifndef DIRPEEK_PLATFORM_FAKE_FAKE_PLATFORM_H_
#define DIRPEEK_PLATFORM_FAKE_FAKE_PLATFORM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

struct FakeEntry {
  std::string name;
  DWORD attributes = 0;
  std::uint64_t size = 0;
  std::uint64_t lastWriteTime = 0;
  // For a directory: its index in FakeFileSystem::directories, which is also
  // its identity (CreateFileA and GetFileInformationByHandle). Several entries
  // can lead to one directory, as links and junctions do; mark all but one of
  // them FILE_ATTRIBUTE_REPARSE_POINT, as the platforms do.
  int directory = -1;
};

struct FakeFileSystem {
  // directories[0] is both the current directory and the root. A search path's
  // directory part is followed from there, component by component, through
  // entries that have a directory; a drive prefix is skipped.
  std::vector<std::vector<FakeEntry>> directories;
  // FindFirstFileA fails once it has been called this often (0: never).
  long findFirstLimit = 0;

  long findFirstCalls = 0;
  int openHandles = 0;
  int mostOpenHandles = 0;
  long createFileCalls = 0;
  int openFiles = 0;  // handles from CreateFileA
  // The directory of each open find handle, and how often a search began in
  // a directory that an open find handle was still enumerating.
  std::vector<int> enumerating;
  long reentered = 0;
};

// The one file system the fake calls serve; reset it between tests.
FakeFileSystem& fakeFileSystem();

#endif  // DIRPEEK_PLATFORM_FAKE_FAKE_PLATFORM_H_
