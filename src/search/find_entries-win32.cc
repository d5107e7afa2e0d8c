// The walk's find-file calls on Windows: the wide calls, each entry's name
// given to the core in the ANSI code page exactly.
#include <windows.h>

#include <cstring>

#include "search/platform_calls.h"

namespace {

enum class Conversion { kExact, kNotInCodePage, kTooLong };

// `name` in the code page, NUL-terminated, in `size` bytes at most: exactly,
// or not, when the code page cannot hold it character for character (the A
// calls would give a '?' or a look-alike, a "best fit", in its place) or it
// is no valid UTF-16, or not at all when it does not fit.
Conversion convert(const wchar_t* name, char* out, int size, UINT codePage) {
  int length;
  BOOL usedDefault = FALSE;
  if (codePage == CP_UTF8) {
    length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, out, size, nullptr, nullptr);
  } else {
    length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, name, -1, out, size, nullptr,
                                 &usedDefault);
    if (length == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
      // A code page without best fits to leave out.
      length = WideCharToMultiByte(codePage, 0, name, -1, out, size, nullptr, &usedDefault);
    }
  }
  if (length == 0) {
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? Conversion::kTooLong
                                                       : Conversion::kNotInCodePage;
  }
  return usedDefault == FALSE ? Conversion::kExact : Conversion::kNotInCodePage;
}

// `name` in the code page with '?' for each character that it cannot hold,
// as the A calls give it; empty when even that does not fit.
void namePassedOver(const wchar_t* name, char* out, int size, UINT codePage) {
  // A lone half of a surrogate pair, which no code page holds, as '?' too.
  wchar_t shown[MAX_PATH];
  int i = 0;
  for (; i + 1 < MAX_PATH && name[i] != L'\0'; ++i) {
    const wchar_t c = name[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    const bool paired = high && i + 2 < MAX_PATH && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF;
    if (paired) {
      shown[i] = c;
      shown[i + 1] = name[i + 1];
      ++i;
    } else {
      shown[i] = high || low ? L'?' : c;
    }
  }
  shown[i] = L'\0';
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  if (WideCharToMultiByte(codePage, flags, shown, -1, out, size, nullptr, nullptr) == 0 &&
      WideCharToMultiByte(codePage, 0, shown, -1, out, size, nullptr, nullptr) == 0) {
    out[0] = '\0';
  }
}

}  // namespace

bool findDataInCodePage(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* record) {
  const UINT codePage = GetACP();
  record->dwFileAttributes = wide.dwFileAttributes;
  record->ftCreationTime = wide.ftCreationTime;
  record->ftLastAccessTime = wide.ftLastAccessTime;
  record->ftLastWriteTime = wide.ftLastWriteTime;
  record->nFileSizeHigh = wide.nFileSizeHigh;
  record->nFileSizeLow = wide.nFileSizeLow;
  record->dwReserved0 = wide.dwReserved0;
  record->dwReserved1 = wide.dwReserved1;
  if (convert(wide.cAlternateFileName, record->cAlternateFileName,
              sizeof record->cAlternateFileName, codePage) != Conversion::kExact) {
    record->cAlternateFileName[0] = '\0';
  }
  switch (convert(wide.cFileName, record->cFileName, MAX_PATH, codePage)) {
    case Conversion::kExact:
      return true;
    case Conversion::kTooLong:
      return false;
    case Conversion::kNotInCodePage:
      break;
  }
  // A name that the code page cannot hold: its short name, where the volume
  // keeps one, names the same entry, and opens it, in ASCII.
  if (record->cAlternateFileName[0] != '\0') {
    std::memcpy(record->cFileName, record->cAlternateFileName, sizeof record->cAlternateFileName);
    return true;
  }
  // None: the name as the A calls give it, with a '?', which no name holds,
  // for the walk to say that it passed the entry over.
  namePassedOver(wide.cFileName, record->cFileName, MAX_PATH, codePage);
  return record->cFileName[0] != '\0';
}

namespace {

// Whether the path that Windows makes of `path` (the current directory's
// before a relative one, ".." taken away) goes through a segment named
// Sysnative, in any case: the name by which a 32-bit program on 64-bit
// Windows reaches the 64-bit System32, which exists only while redirection
// is on.
bool throughSysnative(const wchar_t* path) {
  // Room for a current directory and a relative path of a path's length
  // each; a longer one is looked at as it is given.
  wchar_t full[2 * MAX_PATH + 8];
  const DWORD length = GetFullPathNameW(path, sizeof full / sizeof full[0], full, nullptr);
  const wchar_t* at = length == 0 || length >= sizeof full / sizeof full[0] ? path : full;
  constexpr wchar_t kSysnative[] = L"sysnative";
  constexpr int kLength = sizeof kSysnative / sizeof kSysnative[0] - 1;
  while (*at != L'\0') {
    const wchar_t* end = at;
    while (*end != L'\0' && *end != L'\\' && *end != L'/') {
      ++end;
    }
    if (end - at == kLength) {
      int i = 0;
      while (i < kLength && (at[i] | 0x20) == kSysnative[i]) {
        ++i;
      }
      if (i == kLength) {
        return true;
      }
    }
    at = *end == L'\0' ? end : end + 1;
  }
  return false;
}

// Redirection turned off for the calling thread, where there is any to turn
// off and `path` does not reach System32 through Sysnative; true when it was.
bool redirectionOff(const wchar_t* path, PVOID* old) {
  const Wow64Redirection& calls = wow64Redirection();
  return calls.disable != nullptr && !throughSysnative(path) && calls.disable(old) != 0;
}

// Turns it back on as it was, the open's last error kept.
void redirectionBack(bool off, PVOID old) {
  if (off) {
    const DWORD error = GetLastError();
    wow64Redirection().revert(old);
    SetLastError(error);
  }
}

// The wide record's next entry that the core can take, from the one in
// `wide` on.
BOOL takeEntry(HANDLE handle, WIN32_FIND_DATAW* wide, WIN32_FIND_DATAA* record) {
  while (!findDataInCodePage(*wide, record)) {
    if (FindNextFileW(handle, wide) == 0) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

HANDLE beginCodePageSearch(const char* path, bool directoriesOnly, WIN32_FIND_DATAA* record) {
  wchar_t widePath[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Short names are asked for only where a name may need one: a UTF-8 code
  // page holds every name. Larger batches from the file system; the same
  // entries, in the same order.
  const FINDEX_INFO_LEVELS level = GetACP() == CP_UTF8 ? FindExInfoBasic : FindExInfoStandard;
  WIN32_FIND_DATAW wide;
  // The directory as it is on the disk, System32 too; the search's handle
  // reads it from then on.
  PVOID old = nullptr;
  const bool off = redirectionOff(widePath, &old);
  const HANDLE handle =
      directoriesOnly ? FindFirstFileExW(widePath, level, &wide, FindExSearchLimitToDirectories,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH)
                      : FindFirstFileExW(widePath, FindExInfoStandard, &wide, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  redirectionBack(off, old);
  if (handle == INVALID_HANDLE_VALUE) {
    return handle;
  }
  if (takeEntry(handle, &wide, record) == 0) {
    const DWORD error = GetLastError();
    FindClose(handle);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL nextCodePageEntry(HANDLE handle, WIN32_FIND_DATAA* record) {
  WIN32_FIND_DATAW wide;
  if (FindNextFileW(handle, &wide) == 0) {
    return FALSE;
  }
  return takeEntry(handle, &wide, record);
}

HANDLE openCodePagePath(const char* path) {
  wchar_t widePath[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  PVOID old = nullptr;
  const bool off = redirectionOff(widePath, &old);
  // No access is asked for: the handle only answers what it is. Backup
  // semantics let it open a directory.
  const HANDLE handle =
      CreateFileW(widePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  redirectionBack(off, old);
  return handle;
}
