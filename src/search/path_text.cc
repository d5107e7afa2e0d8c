#include "search/path_text.h"

#include "platform/win32.h"

const char* fileNamePart(const char* text) {
  const char* name = text;
  for (const char* p = text; *p != '\0'; p = CharNextA(p)) {
    if (*p == ':' || *p == '/' || *p == '\\') {
      name = p + 1;
    }
  }
  return name;
}

char* copyBounded(char* destination, std::size_t size, const char* source) {
  std::size_t i = 0;
  for (; i + 1 < size && source[i] != '\0'; ++i) {
    destination[i] = source[i];
  }
  destination[i] = '\0';
  return destination;
}

bool collapseDoubleStars(char* pattern) {
  bool found = false;
  char* out = pattern;
  for (const char* in = pattern; *in != '\0'; ++in) {
    *out++ = *in;
    if (in[0] == '*' && in[1] == '*') {
      found = true;
      ++in;
    }
  }
  *out = '\0';
  return found;
}
