// What makes a directory the same directory, whatever path reaches it.
#ifndef DIRPEEK_SEARCH_DIRECTORY_IDENTITY_H_
#define DIRPEEK_SEARCH_DIRECTORY_IDENTITY_H_

#include <cstddef>
#include <cstring>

#include "platform/win32.h"

// The volume a directory is on and its id on that volume, in the two forms
// Windows gives: the 32-bit volume serial and 64-bit file index of
// GetFileInformationByHandle, which every directory has (on the port, its
// device and inode), and, where the system gives it (Windows 8 and later),
// the 64-bit serial and 128-bit id of FILE_ID_INFO, the only one unique on
// ReFS. Two directories are compared in the form both have.
struct DirectoryIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  bool hasFileId = false;
  unsigned long long fileIdVolume = 0;
  unsigned char fileId[16] = {};

  bool operator==(const DirectoryIdentity& other) const {
    if (hasFileId && other.hasFileId) {
      return fileIdVolume == other.fileIdVolume &&
             std::memcmp(fileId, other.fileId, sizeof fileId) == 0;
    }
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
  }
};

// Reads the identity of the directory that `path` names, following links to
// their targets; its first `typedLength` bytes are text the user typed.
// Returns false when it cannot be read (a dangling link, no access, no handle
// left), leaving `identity` as it was and the reason in GetLastError.
bool readDirectoryIdentity(const char* path, std::size_t typedLength, DirectoryIdentity* identity);

#endif  // DIRPEEK_SEARCH_DIRECTORY_IDENTITY_H_
