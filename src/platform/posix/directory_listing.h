// One directory's entries, read in one go, and what the find-file calls know
// of each: its type as the directory tells it, whether its name matches a
// final component, and, once it has been examined with stat, its attributes,
// size and last-write time.
//
// Only what the search needs is examined. A directory (d_type DT_DIR), "."
// and "..", and a hidden entry are never examined: the core reads nothing of
// them but their attributes, which the name and the type already tell, so
// their size and times are left 0. A link, an entry of unknown type, and a
// visible non-directory whose name matches are examined.
#ifndef DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_
#define DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

enum class Examined : unsigned char { kNotYet, kYes, kGone };

struct ListedEntry {
  std::uint32_t name;  // offset of the NUL-terminated name in Listing::names
  unsigned char type;  // d_type as the directory gave it (DT_UNKNOWN when it did not)
  Examined examined = Examined::kNotYet;
  bool matches = false;  // whether the name matches Listing::component
  DWORD attributes = 0;  // once examined
  std::uint64_t size = 0;
  FILETIME lastWriteTime{};
};

struct Listing {
  std::string component;  // the final component `matches` was worked out for
  std::string names;
  std::vector<ListedEntry> entries;

  const char* nameOf(const ListedEntry& entry) const { return names.data() + entry.name; }
};

// The identity of an open directory, as its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

inline bool isDotName(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}
// A name that begins with '.' is hidden; "." and ".." are not.
inline bool isHiddenName(const char* name) {
  return name[0] == '.' && !isDotName(name);
}

// Reads every entry of the directory open as `fd`, which stays open, into
// `listing`, and marks the names that match `component`. Returns false, with
// errno set, when the directory cannot be read.
bool readListing(int fd, const char* component, Listing* listing);

// Whether the search will need `entry` examined: when it is visible, not "."
// or "..", and either a link, of unknown type, or a matching non-directory.
bool needsExamining(const Listing& listing, const ListedEntry& entry);

// Examines `entry` of the directory open as `fd` with fstatat: a link through
// to its target (a dangling one as itself), reported as a reparse point. An
// entry that is gone since the directory was read is marked so.
void examine(int fd, const Listing& listing, ListedEntry* entry);

// The attributes the find-file calls report for `entry`: those found by
// examining it, or, for an entry that needs no examining, those its name and
// type tell.
DWORD attributesOf(const Listing& listing, const ListedEntry& entry);

#endif  // DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_
