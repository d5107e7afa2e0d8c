// Stepping through multibyte text in the locale's character type, the port's
// stand-in for the ANSI code page.
#ifndef DIRPEEK_PLATFORM_POSIX_CHARACTERS_H_
#define DIRPEEK_PLATFORM_POSIX_CHARACTERS_H_

#include <cstddef>

// Byte length of the character that starts at `text`: 0 at the terminating NUL,
// 1 for an invalid or incomplete sequence.
std::size_t characterLength(const char* text);

#endif  // DIRPEEK_PLATFORM_POSIX_CHARACTERS_H_
