#include "platform/posix/characters.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "platform/win32.h"

std::size_t characterLength(const char* text) {
  const unsigned char lead = static_cast<unsigned char>(*text);
  if (lead == 0) {
    return 0;
  }
  // Every character set a locale can use encodes ASCII bytes as themselves,
  // and none of them is the lead byte of a longer character.
  if (lead < 0x80 || MB_CUR_MAX == 1) {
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
  return const_cast<char*>(position + characterLength(position));
}
