// The find-file and identity calls of the walk, at the one place where the
// two builds differ.
//
// On Windows they are the Win32 calls, which read every path by the same
// rules. On the POSIX port, where '\\' and ':' are ordinary bytes of a name,
// they are the port's own entry points, which take the directory part that
// the user typed apart from the names that the walk found below it, and a
// memo that lets a directory's match and its descent read it once.
#ifndef DIRPEEK_SEARCH_PLATFORM_CALLS_H_
#define DIRPEEK_SEARCH_PLATFORM_CALLS_H_

#include <cstddef>

#include "platform/win32.h"

#ifdef _WIN32
struct DirectoryMemo {};
#endif

// Begins a search for `path`, whose first `typedLength` bytes are typed text:
// for the entries that match its final component, or, with
// `directoriesOnly`, for those that may be subdirectories (the attributes
// still tell). `memo` belongs to the calling thread. With `largeFetch`, the
// port examines a large directory's entries on several threads; Windows
// fetches large batches for every search.
inline HANDLE beginSearch(const char* path, std::size_t typedLength, bool directoriesOnly,
                          WIN32_FIND_DATAA* record, DirectoryMemo* memo, bool largeFetch) {
#ifdef _WIN32
  static_cast<void>(typedLength);
  static_cast<void>(memo);
  static_cast<void>(largeFetch);
  // Larger batches from the file system; the same entries, in the same order.
  return directoriesOnly
             ? FindFirstFileExA(path, FindExInfoBasic, record, FindExSearchLimitToDirectories,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH)
             : FindFirstFileExA(path, FindExInfoStandard, record, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
#else
  return PortFindFirstFile({path, typedLength}, path + typedLength,
                           directoriesOnly ? FindExSearchLimitToDirectories : FindExSearchNameMatch,
                           record, memo, largeFetch ? FIND_FIRST_EX_LARGE_FETCH : 0);
#endif
}

// Opens what `path` names, a directory too, followed through links, for
// GetFileInformationByHandle; its first `typedLength` bytes are typed text.
inline HANDLE openForIdentity(const char* path, std::size_t typedLength) {
#ifdef _WIN32
  static_cast<void>(typedLength);
  // No access is asked for: the handle only answers what it is. Backup
  // semantics let it open a directory.
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
#else
  return PortCreateFile({path, typedLength}, path + typedLength);
#endif
}

#endif  // DIRPEEK_SEARCH_PLATFORM_CALLS_H_
