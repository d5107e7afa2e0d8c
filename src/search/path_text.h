// Routines on path text: NUL-terminated bytes in the ANSI code page.
#ifndef DIRPEEK_SEARCH_PATH_TEXT_H_
#define DIRPEEK_SEARCH_PATH_TEXT_H_

#include <cstddef>

// The position just after the last ':', '/' or '\' of `text`, or its start when
// it has none. Steps whole characters, so a trail byte 0x5C is no separator.
const char* fileNamePart(const char* text);
inline char* fileNamePart(char* text) {
  return const_cast<char*>(fileNamePart(static_cast<const char*>(text)));
}

// Copies `source` up to its NUL or `size` - 1 bytes, whichever comes first, and
// terminates the copy. Never writes more than `size` (at least 1) bytes.
char* copyBounded(char* destination, std::size_t size, const char* source);

// Rewrites `pattern` in place, left to right, writing each "**" pair once as
// '*'. Returns whether there was such a pair.
bool collapseDoubleStars(char* pattern);

#endif  // DIRPEEK_SEARCH_PATH_TEXT_H_
