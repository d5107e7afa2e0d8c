// An entry of the wide find calls in the ANSI code page, exactly.
#include <windows.h>

#include <cstring>

#include "search/code_page_names.h"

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
