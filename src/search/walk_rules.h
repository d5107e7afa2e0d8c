// The rules of the walk that the walk and its read-ahead both follow: which
// entries of a level's match are reported, and which subdirectories of its
// descent are entered.
#ifndef DIRPEEK_SEARCH_WALK_RULES_H_
#define DIRPEEK_SEARCH_WALK_RULES_H_

#include <cstddef>
#include <mutex>

#include "platform/win32.h"
#include "search/directory_identity.h"
#include "search/file_collector.h"

// One directory of the walk whose descent may be under way. It and the
// levels above it are the directories that a subdirectory must not lead
// back to.
struct WalkLevel {
  const WalkLevel* parent = nullptr;
  const char* directory = nullptr;  // its directory part, as the walk writes it
  std::size_t directoryLength = 0;
  // Whether the walk came to it through a link or a junction, or lies below
  // one: there a plain subdirectory too can lead back (a link up to an
  // ancestor's parent leads back down to that ancestor).
  bool belowLink = false;

  // Its identity, read the first time a subdirectory below it needs it.
  enum class Identity : unsigned char { kUnread, kKnown, kUnknown };
  mutable std::mutex identityMutex;
  mutable Identity identityState = Identity::kUnread;
  mutable DirectoryIdentity identity{};
};

// Whether a call failed for a lack of descriptors, handles or memory, which
// may pass, rather than for what the path names.
bool isLackOfResources(DWORD error);

// Whether an entry that a level's match yields is reported: a plain, visible
// file whose name fits whole after the level's directory part, where
// `nameRoom` bytes are left (its NUL included).
bool reportsFile(const WIN32_FIND_DATAA& entry, std::size_t nameRoom);

// Reports to `collector` the files of a level's match under way on `handle`,
// from the entry in `record` on: each that reportsFile takes, under `path`
// with its name written at `name`, where `nameRoom` bytes are left. Returns
// how many it reported.
int reportMatches(HANDLE handle, WIN32_FIND_DATAA& record, char* path, char* name,
                  std::size_t nameRoom, FileCollector& collector);

enum class Descent {
  kEnter,
  kPassOver,
  // Whether it leads back could not be read, for a lack of resources.
  kCannotTell,
};

// Whether the walk enters the subdirectory that `entry`, yielded by the
// descent of `level`, describes. `path` holds the level's directory part and,
// at `name`, the entry's name as copied there, at most `room` - 1 bytes, where
// `room` is what the level's search path leaves of the buffer. It is entered
// when it is a visible directory other than "." and "..", the search path
// below it (`patternLength` bytes of final component after its name and a
// '/') still fits, and it does not lead back to `level` or a level above it.
// Only a link, or a subdirectory of a level below one, can lead back, so
// only those cost a look at identities.
Descent entersSubdirectory(const WIN32_FIND_DATAA& entry, const char* path, const char* name,
                           int room, int patternLength, const WalkLevel& level,
                           const TypedPart& typed);

#endif  // DIRPEEK_SEARCH_WALK_RULES_H_
