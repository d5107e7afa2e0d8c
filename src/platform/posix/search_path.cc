#include "platform/posix/search_path.h"

#include <cstring>

#include "platform/posix/characters.h"

const char* finalComponent(const char* searchPath, const char* typedEnd) {
  const char* found = typedEnd != nullptr ? typedEnd : searchPath + std::strlen(searchPath);
  // No locale has '/' as a trail byte, so the names found can be searched
  // byte by byte.
  if (const char* slash = std::strrchr(found, '/')) {
    return slash + 1;
  }
  if (*found != '\0') {
    return found;
  }
  const char* name = searchPath;
  for (const char* p = searchPath; *p != '\0'; p = CharNextA(p)) {
    if (isPathSeparator(*p)) {
      name = p + 1;
    }
  }
  return name;
}

std::string posixPath(const char* begin, const char* typedEnd, const char* end) {
  if (typedEnd > end) {
    typedEnd = end;
  }
  const bool asciiLetter = (*begin >= 'A' && *begin <= 'Z') || (*begin >= 'a' && *begin <= 'z');
  if (typedEnd - begin >= 2 && asciiLetter && begin[1] == ':') {
    begin += 2;
  }
  std::string path;
  path.reserve(static_cast<std::size_t>(end - begin) + 1);
  while (begin < typedEnd) {
    const std::size_t length = characterLength(begin);
    if (length == 1 && *begin == '\\') {
      path += '/';
    } else {
      path.append(begin, length);
    }
    begin += length;
  }
  path.append(begin, end);
  if (path.empty()) {
    path.push_back('.');  // the current directory
  }
  return path;
}
