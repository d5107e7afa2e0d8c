#include "search/path_text.h"

#include <cstring>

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

bool windowsChangesName(const char* name) {
  const std::size_t length = std::strlen(name);
  return length != 0 && (name[length - 1] == '.' || name[length - 1] == ' ');
}

void plainComponent(const char* component, char* out) {
  std::size_t length = std::strlen(component);
  if (length >= MAX_PATH) {
    length = MAX_PATH - 1;
  }
  const bool endedInDot = length != 0 && component[length - 1] == '.';
  while (length != 0 && (component[length - 1] == '.' || component[length - 1] == ' ')) {
    --length;
  }
  std::memcpy(out, component, length);
  out[length] = '\0';
  if (endedInDot && std::strpbrk(out, "*?<>\"") != nullptr) {
    out[length] = '.';  // within the component's own length
    out[length + 1] = '\0';
  }
}
