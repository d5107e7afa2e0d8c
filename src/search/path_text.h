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

// Whether Windows, outside the \\?\ namespace, reads a path through the
// directory `name` as a path through another: where a segment ends in a
// period, the period goes, and where the last one ends in periods or blanks,
// they all go ("foo." is "foo", and the identity's "dir/foo " is "dir/foo"),
// and where the last one is a DOS device's name, the path names the device
// ("dir/con" and "dir/nul.txt" are \\.\CON and \\.\NUL).
// Such a directory, and everything below it, is reached through the form
// \\?\ of its full path, where nothing is changed.
bool windowsChangesName(const char* name);

// Writes the final component `component` at `out`, a buffer of MAX_PATH
// bytes, as Windows reads it outside the \\?\ namespace: its trailing dots
// and blanks dropped, and where it ended in a dot and still holds a wildcard,
// one dot kept ("* ." and "*.." are "*.", "*. " is "*", "x.txt." is "x.txt").
// Neither byte is ever a trail byte, nor is a wildcard.
void plainComponent(const char* component, char* out);

#endif  // DIRPEEK_SEARCH_PATH_TEXT_H_
