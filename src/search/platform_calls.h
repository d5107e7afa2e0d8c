// The find-file and identity calls of the walk, which differ between the two
// builds (as the -win32/-posix file pairs do, and the link-time seams that
// doc/design.md lists).
//
// On Windows they are the Win32 calls, which read every path by the same
// rules. On the POSIX port, where '\\' and ':' are ordinary bytes of a name,
// they are the port's own entry points, which take the directory part that
// the user typed apart from the names that the walk found below it, and a
// memo that lets a directory's match and its descent read it once.
#ifndef DIRPEEK_SEARCH_PLATFORM_CALLS_H_
#define DIRPEEK_SEARCH_PLATFORM_CALLS_H_

#include <cstddef>
#include <cstring>

#include "platform/win32.h"

// What joins the subdirectories of a walk whose directory part as typed is the
// `typedLength` bytes at `typed`. On Windows '/' separates as '\\' does, but
// in the \\?\ namespace, where nothing is changed, '\\' alone does: below a
// directory part that begins with \\?\ the walk joins with it. On the port
// '\\' is a byte of a name, so it joins with '/' always.
inline char subdirectorySeparator(const char* typed, std::size_t typedLength) {
#ifdef _WIN32
  return typedLength >= 4 && std::memcmp(typed, "\\\\?\\", 4) == 0 ? '\\' : '/';
#else
  static_cast<void>(typed);
  static_cast<void>(typedLength);
  return '/';
#endif
}

#ifdef _WIN32
struct DirectoryMemo {};

// The wide path that the calls are given for `path`, in the ANSI code page,
// whose first `typedLength` bytes are the directory part as typed, in `out`
// of `size` characters. As it is, converted, where `verbatim` is false or it
// is in the \\?\ namespace already; else the \\?\ form of its full path:
// the typed part made absolute as Windows makes it (GetFullPathNameW), then
// the names found below it joined with '\\', then the final component as
// Windows reads it outside that namespace (plainComponent), so that it
// matches what it matches there. For an `identity` open, a final component
// "." in the \\?\ namespace is left out: the directory part names the
// directory there. False, with the reason in GetLastError, where it cannot be
// made or does not fit; then nothing is searched or opened, since the path as
// it is would name another directory.
bool windowsPath(const char* path, std::size_t typedLength, bool verbatim, bool identity,
                 wchar_t* out, std::size_t size);
// Enough for a \\?\ form: a full path of a typed part that fits MAX_PATH,
// and the names and the component, which fit it too.
constexpr std::size_t kWindowsPathSize = 3 * MAX_PATH;

// FindFirstFileExW and FindNextFileW, for the search path `path` in the ANSI
// code page (through windowsPath), with each entry given in that code page exactly: a name that it
// cannot hold, which the A calls would give with '?' or a look-alike in
// place of what it lacks, comes as the entry's short name where the volume
// keeps one, and otherwise with a '?' (nameLost); a name that takes more
// bytes than a path holds is passed over (code_page_names.h).
// (find_entries-win32.cc)
HANDLE beginCodePageSearch(const char* path, std::size_t typedLength, bool verbatim,
                           bool directoriesOnly, WIN32_FIND_DATAA* record);
BOOL nextCodePageEntry(HANDLE handle, WIN32_FIND_DATAA* record);
// CreateFileW for the path `path` in the code page, through windowsPath, as
// openForIdentity opens it. (find_entries-win32.cc)
HANDLE openCodePagePath(const char* path, std::size_t typedLength, bool verbatim);

// Wow64DisableWow64FsRedirection and Wow64RevertWow64FsRedirection, looked
// up in kernel32 once where the process runs under WOW64 (IsWow64Process);
// null elsewhere, or where kernel32 has none. A 32-bit program on 64-bit
// Windows has every path into System32 redirected to SysWOW64, thread by
// thread; the searches and the identity opens above turn that off for the
// calling thread around each open, and back on right after it, so that the
// thread's other calls (a DLL that the runtime loads) still find their own.
// Where the calls are missing or fail (32-bit Windows, which redirects
// nothing), the opens are made as they are. (wow64_redirection-win32.cc, the
// one definition, which a test may replace at link time)
struct Wow64Redirection {
  BOOL(WINAPI* disable)(PVOID* old);
  BOOL(WINAPI* revert)(PVOID old);
};
const Wow64Redirection& wow64Redirection();
#endif

// Begins a search for `path`, whose first `typedLength` bytes are typed text,
// through its \\?\ form on Windows where `verbatim`: for the entries that
// match its final component, or, with
// `directoriesOnly`, for those that may be subdirectories (the attributes
// still tell). `memo` belongs to the calling thread. `examiners` is how many
// threads, the caller's included, the port may examine a large directory's
// entries on; 0 or 1 asks for a plain search on the calling thread. Windows
// fetches large batches for every search.
inline HANDLE beginSearch(const char* path, std::size_t typedLength, bool verbatim,
                          bool directoriesOnly, WIN32_FIND_DATAA* record, DirectoryMemo* memo,
                          int examiners) {
#ifdef _WIN32
  static_cast<void>(memo);
  static_cast<void>(examiners);
  return beginCodePageSearch(path, typedLength, verbatim, directoriesOnly, record);
#else
  static_cast<void>(verbatim);
  return PortFindFirstFile({path, typedLength}, path + typedLength,
                           directoriesOnly ? FindExSearchLimitToDirectories : FindExSearchNameMatch,
                           record, memo, examiners > 1 ? FIND_FIRST_EX_LARGE_FETCH : 0, examiners);
#endif
}

// The search's next entry, in `record`; zero at the end or on a failure.
inline BOOL nextEntry(HANDLE handle, WIN32_FIND_DATAA* record) {
#ifdef _WIN32
  return nextCodePageEntry(handle, record);
#else
  return FindNextFileA(handle, record);
#endif
}

// Whether a search whose next entry could not be given for a lack of memory
// (ERROR_NOT_ENOUGH_MEMORY) is still valid and, asked again, goes on from
// that same entry: the port's is. Windows documents no such thing, so there
// the failure ends the search.
#ifdef _WIN32
constexpr bool kSearchGoesOnAfterLackOfMemory = false;
#else
constexpr bool kSearchGoesOnAfterLackOfMemory = true;
#endif

// Whether the entry's name is not the entry's: on Windows, a name that the
// code page cannot hold and that has no short name comes with a '?', which
// no name holds. Such an entry cannot be reached by its name.
inline bool nameLost(const WIN32_FIND_DATAA& record) {
#ifdef _WIN32
  return std::strchr(record.cFileName, '?') != nullptr;
#else
  return PortNameLost(record);
#endif
}

// Opens what `path` names, a directory too, followed through links, for
// GetFileInformationByHandle; its first `typedLength` bytes are typed text,
// and on Windows it is opened through its \\?\ form where `verbatim`.
inline HANDLE openForIdentity(const char* path, std::size_t typedLength, bool verbatim) {
#ifdef _WIN32
  return openCodePagePath(path, typedLength, verbatim);
#else
  static_cast<void>(verbatim);
  return PortCreateFile({path, typedLength}, path + typedLength);
#endif
}

// The 64-bit volume serial and 128-bit file id of FILE_ID_INFO for `handle`,
// which GetFileInformationByHandleEx gives from Windows 8 on; false where it
// gives none (Windows 7, a file system without them). The port has only the
// device and inode, in GetFileInformationByHandle's index: false.
inline bool readFileId(HANDLE handle, unsigned long long* volume, unsigned char (&id)[16]) {
#ifdef _WIN32
  FILE_ID_INFO information;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &information, sizeof information) == 0) {
    return false;
  }
  *volume = information.VolumeSerialNumber;
  std::memcpy(id, information.FileId.Identifier, sizeof id);
  return true;
#else
  static_cast<void>(handle);
  static_cast<void>(volume);
  static_cast<void>(id);
  return false;
#endif
}

#endif  // DIRPEEK_SEARCH_PLATFORM_CALLS_H_
