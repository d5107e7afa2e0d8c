// The examination of one entry of a directory: what fstatat tells of it
// that its name and type leave open.
//
// A link, an entry of unknown type and a plain entry are examined; a link is
// described by its target (a dangling one by itself) and reported as a
// reparse point. An entry gone since the directory was read, or that cannot
// be examined for its access, is passed over; one whose examination fails
// for any other error (I/O, the network) is left out too, with that error.
#ifndef DIRPEEK_PLATFORM_POSIX_ENTRY_EXAMINATION_H_
#define DIRPEEK_PLATFORM_POSIX_ENTRY_EXAMINATION_H_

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

// Examines the entry `name` of the directory open as `fd`, of type `type`,
// into `*entry`; false when the search does not yield it: it is not a
// directory where only those are asked for, or it could not be examined,
// with the error to fail the read with, if any, in `*error`.
bool examineEntry(int fd, const char* name, unsigned char type, bool directoriesOnly,
                  ListedEntry* entry, DWORD* error);

#endif  // DIRPEEK_PLATFORM_POSIX_ENTRY_EXAMINATION_H_
