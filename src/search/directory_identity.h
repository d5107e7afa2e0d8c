// What makes a directory the same directory, whatever path reaches it.
#ifndef DIRPEEK_SEARCH_DIRECTORY_IDENTITY_H_
#define DIRPEEK_SEARCH_DIRECTORY_IDENTITY_H_

#include <cstddef>

#include "platform/win32.h"

// The volume a directory is on and its file index on that volume.
struct DirectoryIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;

  bool operator==(const DirectoryIdentity&) const = default;
};

// Reads the identity of the directory that `path` names, following links to
// their targets; its first `typedLength` bytes are text the user typed, and
// `verbatim` opens it through the \\?\ form of its full path (platform_calls.h).
// Returns false when it cannot be read (a dangling link, no access, no handle
// left), leaving `identity` as it was and the reason in GetLastError.
bool readDirectoryIdentity(const char* path, std::size_t typedLength, bool verbatim,
                           DirectoryIdentity* identity);

#endif  // DIRPEEK_SEARCH_DIRECTORY_IDENTITY_H_
