#include "platform/posix/wildcard.h"

#include <cstring>

#include "platform/posix/characters.h"

namespace {

char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameCharacter(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
  if (aLength != bLength) {
    return false;
  }
  if (aLength == 1) {
    return foldAscii(*a) == foldAscii(*b);
  }
  return std::memcmp(a, b, aLength) == 0;
}

// Matches the pattern [p, end) against the whole of `name`, stepping both by
// characters. A mismatch after a '*' retries with the '*' taking one more
// character of the name; only the last '*' needs to be retried.
bool matchRange(const char* p, const char* end, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (p < end && *p == '*') {
      while (p < end && *p == '*') {
        ++p;
      }
      starPattern = p;
      starName = name;
      continue;
    }
    const std::size_t nameLength = characterLength(name);
    if (p < end) {
      const std::size_t patternLength = characterLength(p);
      if (*p == '?' || sameCharacter(p, patternLength, name, nameLength)) {
        p += patternLength;
        name += nameLength;
        continue;
      }
    }
    if (starPattern == nullptr) {
      return false;
    }
    starName += characterLength(starName);
    name = starName;
    p = starPattern;
  }
  while (p < end && *p == '*') {
    ++p;
  }
  return p == end;
}

// A run of '*' and then a '.' and plain ASCII ("*.txt", the commonest
// component) matches the names that end in that tail. No locale has '.' as a
// trail byte, so such a tail at the end of a name begins a character there.
bool isStarDotTail(const char* component, const char** tail) {
  const char* p = component;
  while (*p == '*') {
    ++p;
  }
  if (p == component || *p != '.') {
    return false;
  }
  *tail = p;
  for (; *p != '\0'; ++p) {
    if (*p == '*' || *p == '?' || static_cast<unsigned char>(*p) >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool matchesComponent(const char* component, const char* name) {
  const char* tail;
  if (isStarDotTail(component, &tail)) {
    const std::size_t tailLength = std::strlen(tail);
    const std::size_t nameLength = std::strlen(name);
    if (nameLength < tailLength) {
      return false;
    }
    const char* end = name + nameLength - tailLength;
    for (std::size_t i = 0; i < tailLength; ++i) {
      if (foldAscii(end[i]) != foldAscii(tail[i])) {
        return false;
      }
    }
    return true;
  }
  const char* end = component + std::strlen(component);
  if (matchRange(component, end, name)) {
    return true;
  }
  // Neither '.' nor '*' is ever a trail byte, so the ending can be found from
  // the back byte by byte.
  const char* cut = end;
  while (cut > component && cut[-1] == '*') {
    --cut;
  }
  if (cut == end || cut == component || cut[-1] != '.') {
    return false;
  }
  return matchRange(component, cut - 1, name);
}
