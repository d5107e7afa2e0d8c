/*
 * Steps through multibyte text with mbrlen, starting each character from a fresh conversion state,
 * so no call depends on the one before.
 */
#include "platform/posix/characters.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "platform/win32.h"

std::size_t multibyteLength(const char* text) {
  if (MB_CUR_MAX == 1) {
    return 1;
  }
  std::mbstate_t state{};
  const std::size_t length = std::mbrlen(text, MB_CUR_MAX, &state);
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
      length == 0) {
    return 1;
  }
  return length;
}

char* CharNextA(const char* position) {
  // At the NUL the length is 0, so the pointer stays there.
  return const_cast<char*>(position + characterLength(position));
}
