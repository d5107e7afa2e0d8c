#include "platform/posix/wildcard.h"

#include <cstring>
#include <memory>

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

// "." and "..", which path normalisation leaves as they are and the
// conversion does not touch: they name only themselves.
bool isDotComponent(const char* component) {
  return component[0] == '.' &&
         (component[1] == '\0' || (component[1] == '.' && component[2] == '\0'));
}

// Where the component ends once Win32 path normalisation has dropped its
// trailing dots and blanks. No locale's character set has a dot, a blank or
// '*' as a trail byte, so they can be found from the back byte by byte.
const char* normalisedEnd(const char* component) {
  const char* const end = component + std::strlen(component);
  const char* kept = end;
  while (kept > component && (kept[-1] == '.' || kept[-1] == ' ')) {
    --kept;
  }
  // The public documentation is silent on how this meets the conversion; a
  // final "*." is documented to list the names without a dot, so the dot
  // that makes its '*' a DOS_STAR stays, and so does one after "a*".
  if (kept < end && *kept == '.' && kept > component && kept[-1] == '*') {
    ++kept;
  }
  return kept;
}

// What one character of the component becomes, by its own text and the
// character after it.
enum class Token { kSkip, kStar, kDosStar, kDosQm, kDosDot, kCharacter };

Token tokenAt(const char* at, const char* end) {
  const char next = at + 1 < end ? at[1] : '\0';
  switch (*at) {
    case '*':
      if (next == '*') {
        return Token::kSkip;  // the run counts as its last '*'
      }
      return next == '.' ? Token::kDosStar : Token::kStar;
    case '?':
    case '>':
      return Token::kDosQm;
    case '.':
      return next == '\0' || next == '*' || next == '?' ? Token::kDosDot : Token::kCharacter;
    case '<':
      return Token::kDosStar;
    case '"':
      return Token::kDosDot;
    default:
      return Token::kCharacter;
  }
}

std::size_t tokenLength(const char* at, const char* end) {
  const std::size_t length = characterLength(at);
  const auto left = static_cast<std::size_t>(end - at);
  return length < left ? length : left;
}

// The last dot of `name`, or null when it has none.
const char* lastDot(const char* name) {
  const char* dot = nullptr;
  for (const char* p = name; *p != '\0'; p += characterLength(p)) {
    if (*p == '.') {
      dot = p;
    }
  }
  return dot;
}

// The states of the match: which positions of the component [begin, end)
// may come next, one flag for each byte, though only the starts of
// characters are ever set.
struct States {
  static constexpr std::size_t kOnStack = 260;

  unsigned char onStack[2][kOnStack + 1];
  std::unique_ptr<unsigned char[]> onHeap;
  unsigned char* current;
  unsigned char* next;

  explicit States(std::size_t positions) {
    if (positions <= kOnStack) {
      current = onStack[0];
      next = onStack[1];
    } else {
      onHeap = std::make_unique<unsigned char[]>(2 * (positions + 1));
      current = onHeap.get();
      next = current + positions + 1;
    }
  }
};

// Adds to `states` every position that the positions already in it reach by
// matching nothing, with `at` the rest of the name. Every such step leads
// forward, so one pass in order finds them all.
void addEmptyMatches(const char* begin, const char* end, unsigned char* states, const char* at) {
  const auto positions = static_cast<std::size_t>(end - begin);
  for (std::size_t i = 0; i < positions; ++i) {
    if (states[i] == 0) {
      continue;
    }
    const char* p = begin + i;
    switch (tokenAt(p, end)) {
      case Token::kSkip:
      case Token::kStar:
      case Token::kDosStar:
        states[i + 1] = 1;
        break;
      case Token::kDosQm:
        if (*at == '.' || *at == '\0') {
          const char* after = p;
          while (after < end && tokenAt(after, end) == Token::kDosQm) {
            ++after;
          }
          states[after - begin] = 1;
        }
        break;
      case Token::kDosDot:
        if (*at == '\0') {
          states[i + 1] = 1;
        }
        break;
      case Token::kCharacter:
        break;
    }
  }
}

// Matches the converted component [begin, end) against the whole of `name`,
// following every way the wildcards may take the name at once: a set of
// positions in the component, moved on by each character of the name.
bool matchConverted(const char* begin, const char* end, const char* name) {
  if (begin == end || *name == '\0') {
    return false;
  }
  const auto positions = static_cast<std::size_t>(end - begin);
  States states(positions);
  std::memset(states.current, 0, positions + 1);
  states.current[0] = 1;
  addEmptyMatches(begin, end, states.current, name);
  const char* const dot = lastDot(name);
  for (const char* at = name; *at != '\0';) {
    const std::size_t length = characterLength(at);
    std::memset(states.next, 0, positions + 1);
    bool any = false;
    for (std::size_t i = 0; i < positions; ++i) {
      if (states.current[i] == 0) {
        continue;
      }
      const char* p = begin + i;
      std::size_t to = positions + 1;  // none
      switch (tokenAt(p, end)) {
        case Token::kStar:
          to = i;
          break;
        case Token::kDosStar:
          if (at != dot) {
            to = i;
          }
          break;
        case Token::kDosQm:
          if (*at != '.') {
            to = i + 1;
          }
          break;
        case Token::kDosDot:
          if (*at == '.') {
            to = i + 1;
          }
          break;
        case Token::kCharacter: {
          const std::size_t own = tokenLength(p, end);
          if (sameCharacter(p, own, at, length)) {
            to = i + own;
          }
          break;
        }
        case Token::kSkip:
          break;
      }
      if (to <= positions) {
        states.next[to] = 1;
        any = true;
      }
    }
    if (!any) {
      return false;
    }
    at += length;
    addEmptyMatches(begin, end, states.next, at);
    unsigned char* const swap = states.current;
    states.current = states.next;
    states.next = swap;
  }
  return states.current[positions] != 0;
}

bool allStars(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    if (*p != '*') {
      return false;
    }
  }
  return begin < end;
}

bool isWildcard(char c) {
  return c == '*' || c == '?' || c == '<' || c == '>' || c == '"';
}

}  // namespace

bool matchesComponentInFull(const char* component, const char* name) {
  if (isDotComponent(component)) {
    return std::strcmp(component, name) == 0;
  }
  return matchConverted(component, normalisedEnd(component), name);
}

bool matchesComponent(const char* component, const char* name) {
  if (isDotComponent(component)) {
    return std::strcmp(component, name) == 0;
  }
  const char* const end = normalisedEnd(component);
  const char* p = component;
  while (p < end && *p == '*') {
    ++p;
  }
  if (p > component && *name != '\0') {
    // "*" (or "**") matches every name, and so does "*.*" (DOS_STAR, DOS_DOT,
    // '*'), as [MS-FSA] 2.1.4.4 has it too.
    if (p == end || (*p == '.' && allStars(p + 1, end))) {
      return true;
    }
    // "*.txt" is DOS_STAR and the plain tail ".txt", which holds the name's
    // last dot wherever it ends the name: the names that end in the tail.
    // An ASCII tail at the end of a name begins a character there, as no
    // locale has '.' for a trail byte.
    if (*p == '.' && end - p >= 2) {
      bool plain = true;
      for (const char* t = p; t < end && plain; ++t) {
        plain = !isWildcard(*t) && static_cast<unsigned char>(*t) < 0x80;
      }
      if (plain) {
        const auto tailLength = static_cast<std::size_t>(end - p);
        const std::size_t nameLength = std::strlen(name);
        if (nameLength < tailLength) {
          return false;
        }
        const char* at = name + nameLength - tailLength;
        for (std::size_t i = 0; i < tailLength; ++i) {
          if (foldAscii(at[i]) != foldAscii(p[i])) {
            return false;
          }
        }
        return true;
      }
    }
  }
  return matchConverted(component, end, name);
}
