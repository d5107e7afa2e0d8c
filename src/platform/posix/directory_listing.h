// The entries of one directory that one find-file search yields, read in one
// go, with what the search is told of each.
//
// Only what a search needs is kept and examined. The directory is read
// whole, its descriptor closed before the search's first answer, and of its
// entries only those that match the final component are kept (asked for
// directories only: those that may be one). A directory (d_type DT_DIR), "."
// and "..", and a hidden entry are never examined: the core reads nothing of
// them but their attributes, which the name and the type already tell, so
// their size and times are left 0. A link, an entry of unknown type and a
// plain entry are examined with fstatat; a link is described by its target (a
// dangling one by itself) and reported as a reparse point.
#ifndef DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_
#define DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

struct ListedEntry {
  std::uint32_t name;  // offset of the NUL-terminated name in Listing::names
  DWORD attributes;
  std::uint64_t size;
  FILETIME lastWriteTime;
};

struct Listing {
  std::string names;
  std::vector<ListedEntry> entries;
  const char* nameOf(const ListedEntry& entry) const { return names.data() + entry.name; }
};

inline bool isDotName(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A name that begins with '.' is hidden; "." and ".." are not.
inline bool isHiddenName(const char* name) {
  return name[0] == '.' && !isDotName(name);
}

// Reads the directory at the POSIX path `path` into `listing`, keeping the
// entries whose names match `component`, and of those only what may be a
// directory when `directoriesOnly`. Returns 0, or the Win32 error that tells
// why the directory could not be read. Throws std::bad_alloc when memory
// runs out.
DWORD readListing(const char* path, const char* component, bool directoriesOnly, Listing* listing);

// The FILETIME of a POSIX time stamp; one outside what a FILETIME holds
// (before 1601, or after 30828) is the value no conversion accepts.
FILETIME toFileTime(std::int64_t seconds, long nanoseconds);

#endif  // DIRPEEK_PLATFORM_POSIX_DIRECTORY_LISTING_H_
