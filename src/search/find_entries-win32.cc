// The walk's find-file calls on Windows: the wide calls, each entry's name
// given to the core in the ANSI code page exactly.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "search/code_page_names.h"
#include "search/path_text.h"
#include "search/platform_calls.h"

namespace {

bool inVerbatimNamespace(const wchar_t* path) {
  return std::wcsncmp(path, L"\\\\?\\", 4) == 0;
}

// Appends the `length` bytes at `text`, in the code page, to the `*used`
// characters at `out`; false where they do not fit in `size`.
bool appendWide(const char* text, int length, wchar_t* out, std::size_t size, std::size_t* used) {
  if (length == 0) {
    return true;
  }
  const int room = static_cast<int>(size - *used);
  const int added = MultiByteToWideChar(CP_ACP, 0, text, length, out + *used, room);
  if (added == 0) {
    return false;
  }
  *used += static_cast<std::size_t>(added);
  return *used < size;
}

// The \\?\ form of the typed directory part `typed` made absolute, with a
// '\\' at its end, at `out`; its length, or 0 where it cannot be made.
std::size_t verbatimDirectory(const char* typed, std::size_t typedLength, wchar_t* out,
                              std::size_t size) {
  wchar_t wideTyped[MAX_PATH + 1];
  std::size_t used = 0;
  // Nothing typed is the current directory.
  const char* const text = typedLength == 0 ? "." : typed;
  const std::size_t length = typedLength == 0 ? 1 : typedLength;
  if (!appendWide(text, static_cast<int>(length), wideTyped, MAX_PATH + 1, &used)) {
    return 0;
  }
  wideTyped[used] = L'\0';
  wchar_t full[kWindowsPathSize];
  const DWORD fullLength = GetFullPathNameW(wideTyped, kWindowsPathSize, full, nullptr);
  if (fullLength == 0 || fullLength >= kWindowsPathSize) {
    return 0;
  }
  // A share is \\?\UNC\server\share, and a device path (\\.\) the same
  // path in the namespace where nothing is changed.
  const wchar_t* rest = full;
  const wchar_t* prefix = L"\\\\?\\";
  if (inVerbatimNamespace(full)) {
    prefix = L"";
  } else if (std::wcsncmp(full, L"\\\\.\\", 4) == 0) {
    rest = full + 4;
  } else if (std::wcsncmp(full, L"\\\\", 2) == 0) {
    prefix = L"\\\\?\\UNC\\";
    rest = full + 2;
  }
  const std::size_t prefixLength = std::wcslen(prefix);
  const std::size_t restLength = std::wcslen(rest);
  const bool slashed = restLength != 0 && (rest[restLength - 1] == L'\\' || rest[restLength - 1] == L'/');
  const std::size_t total = prefixLength + restLength + (slashed ? 0 : 1);
  if (total >= size) {
    return 0;
  }
  std::wmemcpy(out, prefix, prefixLength);
  std::wmemcpy(out + prefixLength, rest, restLength);
  if (!slashed) {
    out[total - 1] = L'\\';
  }
  return total;
}

}  // namespace

bool windowsPath(const char* path, std::size_t typedLength, bool verbatim, bool identity,
                 wchar_t* out, std::size_t size) {
  std::size_t used = 0;
  if (!verbatim || std::strncmp(path, "\\\\?\\", 4) == 0) {
    if (!appendWide(path, static_cast<int>(std::strlen(path)), out, size, &used)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    out[used] = L'\0';
    if (identity && inVerbatimNamespace(out) && used >= 2 && out[used - 1] == L'.' &&
        out[used - 2] == L'\\') {
      out[used - 1] = L'\0';
    }
    return true;
  }
  used = verbatimDirectory(path, typedLength, out, size);
  if (used == 0) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // The names found, each with the '/' after it, then the final component.
  const char* const names = path + typedLength;
  const char* const slash = std::strrchr(names, '/');
  const char* const component = slash != nullptr ? slash + 1 : names;
  const std::size_t namesStart = used;
  if (!appendWide(names, static_cast<int>(component - names), out, size, &used)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  for (std::size_t i = namesStart; i < used; ++i) {
    if (out[i] == L'/') {
      out[i] = L'\\';
    }
  }
  char plain[MAX_PATH];
  if (identity) {
    copyBounded(plain, MAX_PATH, std::strcmp(component, ".") == 0 ? "" : component);
  } else {
    plainComponent(component, plain);
  }
  if (!appendWide(plain, static_cast<int>(std::strlen(plain)), out, size, &used)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  out[used] = L'\0';
  return true;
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

HANDLE beginCodePageSearch(const char* path, std::size_t typedLength, bool verbatim,
                           bool directoriesOnly, WIN32_FIND_DATAA* record) {
  wchar_t widePath[kWindowsPathSize];
  if (!windowsPath(path, typedLength, verbatim, false, widePath, kWindowsPathSize)) {
    return INVALID_HANDLE_VALUE;
  }
  // The match always asks for short names. The descent, in UTF-8, does not:
  // the code page then holds every name that is valid UTF-16, and one that
  // is not (a lone surrogate) goes without the short name that could stand
  // for it, and is told as lost where the descent meets it. Without short
  // names the file system gives larger batches; the same entries, in the
  // same order.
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

HANDLE openCodePagePath(const char* path, std::size_t typedLength, bool verbatim) {
  wchar_t widePath[kWindowsPathSize];
  if (!windowsPath(path, typedLength, verbatim, true, widePath, kWindowsPathSize)) {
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
