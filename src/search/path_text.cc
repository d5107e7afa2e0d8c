#include "search/path_text.h"

#include <cstring>
#include <initializer_list>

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

namespace {

// Whether the `length` bytes at `text` are `upper`'s, ASCII letters in any case.
bool sameLetters(const char* text, const char* upper, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) {
      return false;
    }
  }
  return true;
}

// Whether `name`, as the last name of a path, is read as a DOS device's:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM or LPT with a digit or a
// superscript one, two or three (in the code page 1252 or in UTF-8), in any
// case, with blanks or an extension after it or not ("nul.txt", "Com1 .log").
// That takes in what every version of Windows reads so; a name that one
// version reads as itself loses nothing by the \\?\ form.
bool isDeviceName(const char* name) {
  std::size_t base = std::strcspn(name, ".");
  while (base != 0 && name[base - 1] == ' ') {
    --base;
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (base == std::strlen(device) && sameLetters(name, device, base)) {
      return true;
    }
  }
  if (base < 4 || !(sameLetters(name, "COM", 3) || sameLetters(name, "LPT", 3))) {
    return false;
  }
  const char* const number = name + 3;
  const auto superscript = [](char c) { return c == '\xB9' || c == '\xB2' || c == '\xB3'; };
  return (base == 4 && ((number[0] >= '0' && number[0] <= '9') || superscript(number[0]))) ||
         (base == 5 && number[0] == '\xC2' && superscript(number[1]));
}

}  // namespace

bool windowsChangesName(const char* name) {
  const std::size_t length = std::strlen(name);
  return length != 0 &&
         (name[length - 1] == '.' || name[length - 1] == ' ' || isDeviceName(name));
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
