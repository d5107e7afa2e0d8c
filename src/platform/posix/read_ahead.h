// The read-ahead behind the POSIX layer's find-file calls.
//
// A recursive search asks for its directories in a fixed order: a
// directory's matching files, then its subdirectories, each one's subtree
// whole before the next, all with one final component below the top. Once
// the layer has seen that component (the first search below a descent asks
// with it), it knows which directories will be asked for next and in what
// order: the visible subdirectories and links of each directory read, as far
// as the search path still fits in the path buffer, less those that lead back
// to a directory above them. Worker threads, one per CPU the process may run
// on, read those directories ahead, in that order: each is opened relative to
// its parent's descriptor, read in one go, and its matching files, links and
// entries of unknown type examined. A huge directory's examining is split into
// chunks that several workers share.
//
// When the search asks, it gets the prepared answer, or waits for it, or
// prepares it itself if no worker has begun it. A subdirectory the search
// passes over is dropped with all that was foreseen below it, and a search
// for something not foreseen is answered by reading the directory directly.
// On one CPU there are no workers at all: every foreseen directory is
// prepared when it is asked for.
//
// The read-ahead is bounded: workers stop taking directories once those
// prepared and not yet asked for are too many or hold too many entries,
// except for one that the search will need before some of them.
#ifndef DIRPEEK_PLATFORM_POSIX_READ_AHEAD_H_
#define DIRPEEK_PLATFORM_POSIX_READ_AHEAD_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/directory_listing.h"

struct Walk;

// An open directory that the layer has read, or will read. Its descriptor is
// closed with the last reference, so that its subdirectories can be opened
// relative to it for as long as any of them may still be.
struct Directory {
  // Fixed once it is made.
  std::string text;  // its directory part as the search writes it: "logs\sub/"
  std::string name;  // its name in its parent
  std::shared_ptr<Directory> parent;
  std::vector<std::uint32_t> key;  // its place in the order of the walk
  bool throughLink = false;        // reached through a link, or an entry of unknown type
  bool belowLink = false;          // a directory above it was reached through one
  int searchPathLength = 0;        // of the search that read it: `text` and the final component
  std::shared_ptr<Walk> walk;      // the read-ahead it belongs to; null for none

  // Written by whoever prepares it, before it is ready.
  int fd = -1;
  bool identityKnown = false;
  FileIdentity identity;
  Listing listing;
  bool readDirectly = false;  // could not be prepared: read it by its path
  bool outOfMemory = false;
  std::vector<std::shared_ptr<Directory>> subdirectories;  // foreseen, in order

  // The search's own: the next of `subdirectories` it may ask for.
  std::size_t nextSubdirectory = 0;

  // kClaimed, kByWorker, kReady and kDropped (read_ahead.cc).
  std::atomic<unsigned> flags{0};
  std::atomic<std::size_t> chunksLeft{0};

  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();
};

// Begins a read-ahead below `root`, a directory that the search is
// descending from and whose entries are `listing`: its subdirectories will be
// searched with `component`. Whatever was foreseen before is dropped.
void foreseeBelow(const std::shared_ptr<Directory>& root, const Listing& listing,
                  const std::string& component);

// The subdirectory of `parent` whose directory part is `text`, prepared; null
// when none such was foreseen, or it must be read directly. The ones foreseen
// before it are dropped, as the search has passed them over. Throws
// std::bad_alloc when memory ran out while it was prepared.
std::shared_ptr<Directory> takeForeseen(Directory& parent, const std::string& text);

// The search is done below `directory`: what is still foreseen there is dropped.
void doneBelow(Directory& directory);

// Drops everything foreseen, as a search begins that was not.
void dropForeseen();

#endif  // DIRPEEK_PLATFORM_POSIX_READ_AHEAD_H_
