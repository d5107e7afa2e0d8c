// The one platform header of the core: the Win32 names that dirpeek calls.
//
// On Windows these are the real ones from <windows.h>. Elsewhere they are
// declared here and provided by our POSIX layer (src/platform/posix), or by the
// in-memory fake (src/platform/fake) that the unit tests and fuzzers link.
#ifndef DIRPEEK_PLATFORM_WIN32_H_
#define DIRPEEK_PLATFORM_WIN32_H_

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

using BOOL = int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using CHAR = char;
using HANDLE = void*;
using DWORD_PTR = std::uintptr_t;

constexpr DWORD MAX_PATH = 260;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_INVALID_DRIVE = 15;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_CRC = 23;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_BAD_NETPATH = 53;
constexpr DWORD ERROR_NETWORK_BUSY = 54;
constexpr DWORD ERROR_DEV_NOT_EXIST = 55;
constexpr DWORD ERROR_BAD_NET_RESP = 58;
constexpr DWORD ERROR_UNEXP_NET_ERR = 59;
constexpr DWORD ERROR_NETNAME_DELETED = 64;
constexpr DWORD ERROR_NETWORK_ACCESS_DENIED = 65;
constexpr DWORD ERROR_BAD_NET_NAME = 67;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_NETWORK_UNREACHABLE = 1231;
constexpr DWORD ERROR_CONNECTION_ABORTED = 1236;
constexpr DWORD ERROR_FILE_CORRUPT = 1392;
constexpr DWORD ERROR_DISK_CORRUPT = 1393;
constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;
constexpr DWORD ERROR_NONPAGED_SYSTEM_RESOURCES = 1451;
constexpr DWORD ERROR_PAGED_SYSTEM_RESOURCES = 1452;
constexpr DWORD ERROR_WORKING_SET_QUOTA = 1453;
constexpr DWORD ERROR_PAGEFILE_QUOTA = 1454;
constexpr DWORD ERROR_COMMITMENT_LIMIT = 1455;
constexpr DWORD ERROR_CANT_ACCESS_FILE = 1920;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// 100-nanosecond intervals since 1601-01-01 00:00 UTC, in two halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};

struct SECURITY_ATTRIBUTES;

enum FINDEX_SEARCH_OPS { FindExSearchNameMatch, FindExSearchLimitToDirectories };
constexpr DWORD FIND_FIRST_EX_LARGE_FETCH = 2;

// A search is begun with PortFindFirstFile (below).
BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE handle);

// Opens what `path` names, a directory too (with FILE_FLAG_BACKUP_SEMANTICS),
// following links to their targets. Only what GetFileInformationByHandle
// needs is provided: `desiredAccess` 0, OPEN_EXISTING.
HANDLE CreateFileA(const char* path, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
BOOL CloseHandle(HANDLE object);

BOOL FileTimeToLocalFileTime(const FILETIME* utcTime, FILETIME* localTime);
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* calendar);

char* CharNextA(const char* position);

// The calling thread's last error, as the calls above set it.
DWORD GetLastError();
void SetLastError(DWORD error);

// The CPUs the process may run on, and those of the system, as bit masks.
HANDLE GetCurrentProcess();
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);
#endif

#ifndef _WIN32
#include <pthread.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Port only: the calls of the POSIX port that Win32 has no counterpart for,
// named as such. On POSIX '\\' and ':' are ordinary bytes of a name, so the
// port reads only the text that the user typed by the pattern rules ('\\' a
// separator, a drive prefix dropped), and takes the names that the walk found
// below it as they are. The walk passes the two apart.

// The entries of a directory that may be subdirectories, as a search for its
// files saw them, kept by the caller for the search for its subdirectories
// that follows, so that the directory is read once. The port fills it and
// empties it; the caller only owns it, one for each thread that searches.
// It also keeps what a search given it is through with, for the next one
// to take rather than allocate anew (`spares`, the port's own): a walk makes
// two searches a directory.
struct DirectoryMemo {
  std::string directory;             // the POSIX path of the directory, once complete
  std::string names;                 // each NUL-terminated
  std::vector<unsigned char> types;  // the d_type of each
  bool complete = false;
  std::unique_ptr<void, void (*)(void*)> spares{nullptr, nullptr};
};

// FindFirstFileExA for the search path `typed` followed by `found`: `typed`
// is the directory part as the user typed it, and `found` the names that the
// walk found below it, each followed by '/', then the final component.
// FindExSearchLimitToDirectories asks for directories only, as a hint:
// entries that are not directories may be left out, or may not. A search for
// files given a `memo` leaves there what may be a subdirectory, once it has
// read its directory to the end; a search for directories only of that same
// directory, with that memo, takes them from there. `additionalFlags` are
// FindFirstFileExA's: FIND_FIRST_EX_LARGE_FETCH reads a large directory in
// large batches, each examined on up to `examiners` threads, the caller's
// included (directory_listing.h). Never throws: where memory runs out it
// fails with ERROR_NOT_ENOUGH_MEMORY.
HANDLE PortFindFirstFile(std::string_view typed, const char* found, FINDEX_SEARCH_OPS searchOp,
                         WIN32_FIND_DATAA* findData, DirectoryMemo* memo, DWORD additionalFlags,
                         int examiners);

// CreateFileA for GetFileInformationByHandle, for the path `typed` followed
// by `found`, read as PortFindFirstFile reads them, and followed through links.
HANDLE PortCreateFile(std::string_view typed, const char* found);

// A thread on a stack of kPortThreadStackSize that the port maps for it,
// below a guard page, and unmaps when it is joined: with the system's
// default each thread would take megabytes of address space, which a limit
// on it (ulimit -v) soon runs out of, and the thread library would keep the
// stack for threads to come. For code whose frames stay small: the walk's
// workers, and a large fetch's examining helpers.
struct PortThread {
  pthread_t id;
  void* stack;  // its mapping, guard page included
  std::size_t stackBytes;
};

// 64 KiB, and 1 MiB under the sanitizers, which make every frame larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t kPortThreadStackSize = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr std::size_t kPortThreadStackSize = 1024 * 1024;
#else
inline constexpr std::size_t kPortThreadStackSize = 64 * 1024;
#endif
#else
inline constexpr std::size_t kPortThreadStackSize = 64 * 1024;
#endif

// Starts `run(argument)` on such a thread. False, with nothing started, when
// the system gives no more threads or memory for one.
bool PortStartThread(PortThread* thread, void* (*run)(void*), void* argument);

// Waits until the thread has ended, and gives back its stack.
void PortJoinThread(const PortThread& thread);

// Whether the name in `record` is not the entry's own, as on Windows a name
// that the code page cannot hold comes with a '?' in place of what it lacks.
// The port takes every name as it is: never. (The in-memory fake says so of
// a name with a '?', to stand for Windows.)
bool PortNameLost(const WIN32_FIND_DATAA& record);
#endif

#endif  // DIRPEEK_PLATFORM_WIN32_H_
