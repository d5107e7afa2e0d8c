// The rules of the walk: how a failed call is taken, which entries of a
// level's match are reported, which subdirectories of its descent are
// entered, and how far the path buffer lets it go. The walk and the workers
// that read ahead of it both follow them; whether a subdirectory leads back
// is the loop check's (loop_check.h).
#ifndef DIRPEEK_SEARCH_WALK_RULES_H_
#define DIRPEEK_SEARCH_WALK_RULES_H_

#include <cstddef>

#include "platform/win32.h"

// The path bound. Paths are held in buffers of MAX_PATH bytes, and `room` is
// what a level's search path (its directory part and final component) leaves
// of one. A level descends only when its room is at least kDescentRoom, and
// enters a subdirectory only when the search path below it, the name, its separator
// and the final component of `patternLength` bytes, fits in that room less
// two, so that every deeper search path fits the buffer.
constexpr int kDescentRoom = 16;

constexpr int roomOf(std::size_t searchPathLength) {
  return static_cast<int>(MAX_PATH) - static_cast<int>(searchPathLength);
}
constexpr bool levelDescends(int room) {
  return room >= kDescentRoom;
}
constexpr bool subdirectoryFits(std::size_t nameLength, int patternLength, int room) {
  return patternLength + static_cast<int>(nameLength) + 2 < room;
}

// What a failed call's Win32 error calls for.
enum class Failure : unsigned char {
  // No failure: a search that found all there was, or nothing that matches.
  kNone,
  // A failure for what the path names: a directory that is missing or cannot
  // be read for its access, or a pattern that is malformed. Passed over
  // without a word.
  kPassedOver,
  // A lack of descriptors, handles or memory, which may pass.
  kShortOfResources,
  // Any other failure (the network, a device, I/O): the user is told of it.
  kTold,
};
Failure failureOf(DWORD error);
// Of the failures short of resources, whether it is memory that lacks.
bool isLackOfMemory(DWORD error);
// Of the failures passed over, whether the directory part names no directory
// that can be opened: it is missing, out of access, or no directory. Every
// search of that directory fails the same way, whatever its final component.
bool cannotOpenDirectory(DWORD error);

// Whether an entry that a level's match yields is reported: a plain, visible
// file whose name fits whole after the level's directory part, where
// `nameRoom` bytes are left (its NUL included).
bool reportsFile(const WIN32_FIND_DATAA& entry, std::size_t nameRoom);

// What the walk does with a subdirectory that a descent yields.
enum class SubdirectoryVerdict {
  kEnter,
  kPassOver,
  // It may lead back: entered unless leadsBack says otherwise.
  kLooksAtIdentity,
  // Whether it leads back could not be read, for a lack of resources.
  kCannotTell,
};

// Whether the walk enters the subdirectory that `entry`, yielded by the
// descent of a level, describes, `name` being the entry's name as the walk
// copied it, at most `room` - 1 bytes. It is entered when it is a visible
// directory other than "." and "..", it fits (subdirectoryFits), and it does
// not lead back to the level or a level above it. Only a link, or a
// subdirectory of a level that lies below one (`belowLink`), can lead back:
// for those it is kLooksAtIdentity, and the loop check (leadsBack) tells.
SubdirectoryVerdict entersSubdirectory(const WIN32_FIND_DATAA& entry, const char* name, int room,
                                       int patternLength, bool belowLink);

#endif  // DIRPEEK_SEARCH_WALK_RULES_H_
