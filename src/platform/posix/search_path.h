// Where a search path's final component begins: after its last '/', '\\' or
// ':', found by stepping whole characters, so that a trail byte 0x5C is no
// separator. Shared by the find-file layers.
#ifndef DIRPEEK_PLATFORM_POSIX_SEARCH_PATH_H_
#define DIRPEEK_PLATFORM_POSIX_SEARCH_PATH_H_

#include <string>

inline bool isPathSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

const char* finalComponent(const char* searchPath);

// The POSIX path for the Windows path text [begin, end): a leading drive
// prefix ("C:") is dropped and every '\\' is read as '/'; nothing left is the
// current directory, ".".
std::string posixPath(const char* begin, const char* end);

#endif  // DIRPEEK_PLATFORM_POSIX_SEARCH_PATH_H_
