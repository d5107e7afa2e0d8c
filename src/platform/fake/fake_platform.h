// An in-memory stand-in for the port's find-file and identity calls, linked
// in place of the POSIX layer's by the search's unit tests and fuzzer. Character stepping,
// matching, time conversion and the last error are the POSIX layer's own.
//
// The calls may be made from several threads at once, as a walk that reads
// ahead makes them.
#ifndef DIRPEEK_PLATFORM_FAKE_FAKE_PLATFORM_H_
#define DIRPEEK_PLATFORM_FAKE_FAKE_PLATFORM_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"

struct FakeEntry {
  std::string name;
  DWORD attributes = 0;
  std::uint64_t size = 0;
  std::uint64_t lastWriteTime = 0;
  // For a directory: its index in FakeFileSystem::directories, which is also
  // its identity (PortCreateFile and GetFileInformationByHandle). Several entries
  // can lead to one directory, as links and junctions do; mark all but one of
  // them FILE_ATTRIBUTE_REPARSE_POINT, as the platforms do.
  int directory = -1;
};

// A directory's identity where it is not the default one: a volume serial
// and a file index, as two volumes whose directories share an index give.
struct FakeIdentity {
  DWORD volume = 1;
  DWORD index = 0;
};

struct FakeFileSystem {
  // directories[0] is both the current directory and the root. A search path's
  // directory part is followed from there, component by component, through
  // entries that have a directory; a drive prefix is skipped. Where the core
  // tells how much of a path was typed, the rest is split at '/' alone.
  std::vector<std::vector<FakeEntry>> directories;
  // PortFindFirstFile fails once it has been called this often (0: never).
  long findFirstLimit = 0;
  // GetProcessAffinityMask: the CPUs the process may run on.
  int cpus = 1;
  // How long each PortFindFirstFile takes, as on a share across a network.
  std::chrono::microseconds callDelay{0};
  // How much longer each search for subdirectories alone
  // (FindExSearchLimitToDirectories) takes.
  std::chrono::microseconds descentDelay{0};
  // Searches in these directories fail with the error given (no access).
  std::map<int, DWORD> unreadable;
  // These directories are found by this many searches, then are gone.
  std::map<int, long> vanishesAfter;
  // Each search in these directories yields this many entries, then fails
  // with this error, at its start when that is none, as a search on a share
  // whose server has gone does; on workers' threads alone where said so (a
  // search that a worker began and handed over then goes on unbroken), and
  // only the searches for subdirectories (FindExSearchLimitToDirectories)
  // where said so. The searches for subdirectories fail with
  // `subdirectoriesError` instead where it is not 0.
  struct BreakOff {
    std::size_t after;
    DWORD error;
    bool workersOnly = false;
    bool subdirectoriesOnly = false;
    DWORD subdirectoriesError = 0;
  };
  std::map<int, BreakOff> breaksOff;
  // Searches and PortCreateFile on any thread but `walkThread` fail with this
  // error (0: none), as when a worker runs out of descriptors.
  DWORD workerError = 0;
  // PortCreateFile fails with this error on every thread, every time (0:
  // none): no identity of a directory can be read.
  DWORD identityError = 0;
  std::thread::id walkThread;
  // This many searches on `walkThread` fail for a lack of descriptors, each
  // after two that did not; before those, this many run out of memory
  // (ERROR_NOT_ENOUGH_MEMORY) in the same way.
  long walkLackOfResources = 0;
  long walkOutOfMemory = 0;
  // The walk's searches, one after another, fail with these errors in turn
  // (0: that one does not); those after the last do not.
  std::vector<DWORD> walkFailures;
  std::size_t walkSearches = 0;
  // Holds a worker partway through a directory until the walk comes to it.
  // A worker's search for files in `directory` waits before it yields its
  // entry `after` (after >= 1); the walk's searches in `before`, the
  // directory that the walk visits just before `directory`, wait until a
  // worker waits so. Once the walk begins its search for subdirectories in
  // `before`, the worker goes on, but slowly, an entry a millisecond for the
  // next kHoldDrip entries: the walk, which comes to `directory` next, meets
  // it half read, and the few instructions it takes to ask for it have two
  // seconds. Each wait lasts 10 s at most, so that a tree where the hold
  // cannot happen fails its test rather than hangs.
  struct Hold {
    int directory = -1;
    std::size_t after = 1;
    int before = -1;
  };
  static constexpr long kHoldDrip = 2000;
  Hold hold;
  bool workerHeld = false;    // a worker has waited at the hold
  bool holdReleased = false;  // and has been let go on
  long heldMatches = 0;       // searches for files begun in hold.directory
  // Searches that a worker began and the walk's thread went on with.
  long searchesMoved = 0;
  // The walk's searches for files in `directory` fail FindNextFileA this many
  // `times` for a lack of memory (ERROR_NOT_ENOUGH_MEMORY), at the first call
  // once `after` entries have been yielded, as the port's may where a large
  // fetch cannot have its buffers; the search stays valid, and goes on from
  // the same entry when called again.
  struct NextOutOfMemory {
    int directory = -1;
    std::size_t after = 0;
    long times = 0;
  };
  NextOutOfMemory walkNextOutOfMemory;
  // Searches and PortCreateFile fail for a lack of descriptors while this
  // many handles, find and file handles together, are open (0: no limit), as
  // under a descriptor limit.
  int handleLimit = 0;

  // Directories whose identity is not volume 1 and their index.
  std::map<int, FakeIdentity> identities;

  long findFirstCalls = 0;
  // Of those, the searches made on `walkThread`.
  long walkFindFirstCalls = 0;
  // Searches waiting out `callDelay` at once, and the most there were.
  int inFlight = 0;
  int mostInFlight = 0;
  int openHandles = 0;
  int mostOpenHandles = 0;
  long createFileCalls = 0;
  int openFiles = 0;  // handles from PortCreateFile
  // How often a search began with a memo that an open search still held: one
  // thread's memo serves one search at a time.
  long memoShared = 0;
};

// The one file system the fake calls serve; reset it between tests, while no
// call is under way.
FakeFileSystem& fakeFileSystem();

#endif  // DIRPEEK_PLATFORM_FAKE_FAKE_PLATFORM_H_
