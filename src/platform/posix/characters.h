// Stepping through multibyte text in the locale's character type, the port's
// stand-in for the ANSI code page.
#ifndef DIRPEEK_PLATFORM_POSIX_CHARACTERS_H_
#define DIRPEEK_PLATFORM_POSIX_CHARACTERS_H_

#include <cstddef>

// Byte length of the multibyte character that starts at `text`, whose first
// byte is not ASCII: 1 for an invalid or incomplete sequence.
std::size_t multibyteLength(const char* text);

// Byte length of the character that starts at `text`: 0 at the terminating NUL,
// 1 for an invalid or incomplete sequence. Every character set a locale can
// use encodes ASCII bytes as themselves, and none of them is the lead byte of
// a longer character.
inline std::size_t characterLength(const char* text) {
  const unsigned char lead = static_cast<unsigned char>(*text);
  if (lead < 0x80) {
    return lead == 0 ? 0 : 1;
  }
  return multibyteLength(text);
}

#endif  // DIRPEEK_PLATFORM_POSIX_CHARACTERS_H_
