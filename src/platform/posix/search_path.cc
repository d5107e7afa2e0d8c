#include "platform/posix/search_path.h"

#include "platform/posix/characters.h"
#include "platform/win32.h"

const char* finalComponent(const char* searchPath) {
  const char* name = searchPath;
  for (const char* p = searchPath; *p != '\0'; p = CharNextA(p)) {
    if (isPathSeparator(*p)) {
      name = p + 1;
    }
  }
  return name;
}

std::string posixPath(const char* begin, const char* end) {
  const bool asciiLetter = (*begin >= 'A' && *begin <= 'Z') || (*begin >= 'a' && *begin <= 'z');
  if (end - begin >= 2 && asciiLetter && begin[1] == ':') {
    begin += 2;
  }
  if (begin == end) {
    return ".";
  }
  std::string path;
  path.reserve(static_cast<std::size_t>(end - begin));
  while (begin < end) {
    const std::size_t length = characterLength(begin);
    if (length == 1 && *begin == '\\') {
      path += '/';
    } else {
      path.append(begin, length);
    }
    begin += length;
  }
  return path;
}
