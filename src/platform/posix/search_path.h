// Search paths as the core writes them, read as POSIX paths. Shared by the
// find-file layers.
//
// A path begins with the text the user typed: its '/', '\\' and ':' separate,
// every '\\' is read as '/', and a leading drive prefix ("C:", or "\\\\?\\C:"
// of Windows' namespace where nothing is changed) is dropped. The
// rest, where the walk says where the typed text ends, is names the walk
// found, each followed by '/': there '\\' and ':' are ordinary bytes of a name,
// as they are on POSIX.
#ifndef DIRPEEK_PLATFORM_POSIX_SEARCH_PATH_H_
#define DIRPEEK_PLATFORM_POSIX_SEARCH_PATH_H_

#include <string>

#include "platform/win32.h"

inline bool isPathSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

// Where the final component of `searchPath`, whose typed text ends at
// `typedEnd` (all of it when null), begins: after the last separator of the
// typed text (found by stepping whole characters, so that a trail byte 0x5C is
// no separator), or after the last '/' of the names found.
const char* finalComponent(const char* searchPath, const char* typedEnd = nullptr);

// The POSIX path for the path text [begin, end), whose typed text ends at
// `typedEnd`: nothing at all is the current directory, ".". The second form
// writes it into `*path`, which keeps its memory.
std::string posixPath(const char* begin, const char* typedEnd, const char* end);
void posixPath(const char* begin, const char* typedEnd, const char* end, std::string* path);

#endif  // DIRPEEK_PLATFORM_POSIX_SEARCH_PATH_H_
