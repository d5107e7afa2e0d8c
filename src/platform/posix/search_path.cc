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
  std::string path;
  posixPath(begin, typedEnd, end, &path);
  return path;
}

void posixPath(const char* begin, const char* typedEnd, const char* end, std::string* out) {
  std::string& path = *out;
  path.clear();
  if (typedEnd > end) {
    typedEnd = end;
  }
  const auto drive = [&begin, typedEnd](std::ptrdiff_t at) {
    const char letter = begin[at];
    return typedEnd - begin >= at + 2 &&
           ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
           begin[at + 1] == ':';
  };
  // A drive in Windows' namespace where nothing is changed, \\?\C:, is the
  // drive.
  if (typedEnd - begin >= 4 && std::memcmp(begin, "\\\\?\\", 4) == 0 && drive(4)) {
    begin += 4;
  }
  if (drive(0)) {
    begin += 2;
  }
  path.reserve(static_cast<std::size_t>(end - begin) + 1);
  // The typed text a run at a time, each '\\' that is a character of its own
  // written as '/'.
  const char* run = begin;
  while (begin < typedEnd) {
    const std::size_t length = characterLength(begin);
    if (length == 1 && *begin == '\\') {
      path.append(run, begin);
      path += '/';
      run = begin + 1;
    }
    begin += length;
  }
  path.append(run, begin);
  path.append(begin, end);
  if (path.empty()) {
    path.push_back('.');  // the current directory
  }
}
