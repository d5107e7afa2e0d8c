#include <windows.h>

#include <iterator>

#include "listing/read_errors.h"

namespace {

bool isControl(wchar_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A full stop that closes a sentence: Latin, or the ideographic one that
// closes the system's sentences in Chinese and Japanese.
bool isFullStop(wchar_t c) {
  return c == L'.' || c == L'\u3002';
}

}  // namespace

bool systemErrorWords(DWORD error, char* out, std::size_t size) {
  // Longer than any message of a file system's error.
  wchar_t words[512];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     words, static_cast<DWORD>(std::size(words)), nullptr);
  // The message ends in a line break, and may hold more: one line of it,
  // each run of blanks, line breaks and other controls one blank, and none
  // at either end.
  DWORD kept = 0;
  for (DWORD i = 0; i < length; ++i) {
    if (isControl(words[i]) || words[i] == L' ') {
      if (kept != 0 && words[kept - 1] != L' ') {
        words[kept++] = L' ';
      }
    } else {
      words[kept++] = words[i];
    }
  }
  while (kept != 0 && words[kept - 1] == L' ') {
    --kept;
  }
  // The message line goes on after the words.
  if (kept != 0 && isFullStop(words[kept - 1])) {
    --kept;
  }
  while (kept != 0 && words[kept - 1] == L' ') {
    --kept;
  }
  if (kept == 0 || size == 0) {
    return false;
  }
  // In the code page, as every message is written (a console gets them back
  // as UTF-16); what a legacy one lacks as its default character, never a
  // look-alike.
  const UINT codePage = GetACP();
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int bytes = WideCharToMultiByte(codePage, flags, words, static_cast<int>(kept), out,
                                        static_cast<int>(size - 1), nullptr, nullptr);
  if (bytes <= 0) {
    return false;
  }
  out[bytes] = '\0';
  return true;
}
