#include "platform/posix/wildcard.h"

#include <cstdint>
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

// Whether `c` is an ASCII character that is never a wildcard, nor a dot
// that may be one.
bool isPlainAscii(char c) {
  switch (c) {
    case '*':
    case '?':
    case '<':
    case '>':
    case '"':
    case '.':
      return false;
    default:
      return static_cast<unsigned char>(c) < 0x80 && c != '\0';
  }
}

// Matches the tokens from `*p` that take a fixed part of the name, from
// `*at`: up to the next star or the end of the component. False when one of
// them does not match; otherwise both are moved past what was matched.
bool matchFixed(const char** p, const char* end, const char** at) {
  while (*p < end) {
    const char c = **p;
    if (isPlainAscii(c)) {
      // The commonest case first: an ASCII character, which matches one
      // character of a byte (a lead byte is never ASCII).
      if (foldAscii(**at) != foldAscii(c)) {
        return false;
      }
      ++*p;
      ++*at;
      continue;
    }
    switch (tokenAt(*p, end)) {
      case Token::kSkip:
        ++*p;
        break;
      case Token::kStar:
      case Token::kDosStar:
        return true;
      case Token::kDosQm:
        if (**at == '.' || **at == '\0') {
          while (*p < end && tokenAt(*p, end) == Token::kDosQm) {
            ++*p;
          }
        } else {
          *at += characterLength(*at);
          ++*p;
        }
        break;
      case Token::kDosDot:
        if (**at == '.') {
          ++*at;
        } else if (**at != '\0') {
          return false;
        }
        ++*p;
        break;
      case Token::kCharacter: {
        const std::size_t own = tokenLength(*p, end);
        const std::size_t length = characterLength(*at);
        if (length == 0 || !sameCharacter(*p, own, *at, length)) {
          return false;
        }
        *p += own;
        *at += length;
        break;
      }
    }
  }
  return true;
}

// A star of the component, the part of the name its run takes now,
// [begin, end), and from where on in the name a run of it has been found to
// lead to no match.
//
// Whether a star whose run begins at one place leads to a match depends on
// nothing else, and where it does not, it does not from a later place either:
// a run from there can end at no place that one from here could not. Only a
// DOS_STAR, which cannot take the name's last dot, can do more from beyond
// that dot than from before it; so it keeps a place for each side of the dot.
struct Star {
  const char* at;
  bool dosStar;
  char next;  // the ASCII character, folded, that must follow the run, or 0
  const char* begin;
  const char* end;
  const char* failedFrom[2];  // before and after the last dot; null for nowhere
};

// The stars of the component [begin, end), in order: on the stack for the
// usual components.
struct Stars {
  static constexpr std::size_t kOnStack = 16;

  Star onStack[kOnStack];
  std::unique_ptr<Star[]> onHeap;
  Star* star = onStack;
  std::size_t count = 0;
  bool dosStar = false;  // whether any of them is a DOS_STAR

  Stars(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
      count += isStar(p, end) ? 1 : 0;
    }
    if (count == 0) {
      return;
    }
    if (count > kOnStack) {
      onHeap = std::make_unique<Star[]>(count);
      star = onHeap.get();
    }
    std::size_t i = 0;
    for (const char* p = begin; p < end; ++p) {
      if (isStar(p, end)) {
        const bool dos = tokenAt(p, end) == Token::kDosStar;
        dosStar = dosStar || dos;
        star[i++] = Star{p, dos, nextCharacter(p + 1, end), nullptr, nullptr, {nullptr, nullptr}};
      }
    }
  }

  // What the token at `p` must take first, where that is one ASCII
  // character: a DOS_DOT takes a dot, or nothing at the end of the name.
  static char nextCharacter(const char* p, const char* end) {
    if (p == end) {
      return '\0';
    }
    switch (tokenAt(p, end)) {
      case Token::kDosDot:
        return '.';
      case Token::kCharacter:
        return static_cast<unsigned char>(*p) < 0x80 ? foldAscii(*p) : '\0';
      default:
        return '\0';
    }
  }

  // Neither '*' nor '<' is ever a trail byte, so the stars can be found byte
  // by byte.
  static bool isStar(const char* p, const char* end) {
    if (*p != '*' && *p != '<') {
      return false;
    }
    const Token token = tokenAt(p, end);
    return token == Token::kStar || token == Token::kDosStar;
  }
};

// Which of the star's places a run from `place` counts with.
const char*& failedFrom(Star& star, const char* place, const char* dot) {
  return star.failedFrom[star.dosStar && dot != nullptr && place > dot ? 1 : 0];
}

// Matches the converted component [begin, end) against the whole of `name`.
// Only a star can take more than one length of the name: each star's run is
// tried from the shortest up, the latest star's first, and never from where
// it has been found to fail.
bool matchConverted(const char* begin, const char* end, const char* name) {
  if (begin == end || *name == '\0') {
    return false;
  }
  Stars stars(begin, end);
  const char* p = begin;
  const char* at = name;
  if (stars.count == 0) {
    return matchFixed(&p, end, &at) && *at == '\0';
  }
  const char* dot = nullptr;  // the name's last dot, where a DOS_STAR must know it
  for (const char* q = name; stars.dosStar && *q != '\0'; q += characterLength(q)) {
    if (*q == '.') {
      dot = q;
    }
  }
  std::size_t depth = 0;  // the stars whose runs are set
  for (;;) {
    if (matchFixed(&p, end, &at)) {
      if (p == end) {
        if (*at == '\0') {
          return true;
        }
      } else {
        Star& star = stars.star[depth];
        const char* const from = failedFrom(star, at, dot);
        if (from == nullptr || at < from) {
          star.begin = at;
          star.end = at;
          ++depth;
          ++p;
          continue;
        }
      }
    }
    // Back to the latest star whose run can take one more character.
    while (depth > 0) {
      Star& star = stars.star[depth - 1];
      if (*star.end != '\0' && !(star.dosStar && star.end == dot)) {
        star.end += characterLength(star.end);
        // Past the places where what follows the run cannot begin.
        while (star.next != '\0' && *star.end != '\0' && foldAscii(*star.end) != star.next &&
               !(star.dosStar && star.end == dot)) {
          star.end += characterLength(star.end);
        }
        p = star.at + 1;
        at = star.end;
        break;
      }
      const char*& from = failedFrom(star, star.begin, dot);
      if (from == nullptr || star.begin < from) {
        from = star.begin;
      }
      --depth;
    }
    if (depth == 0) {
      return false;
    }
  }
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
    // "*." is DOS_STAR and DOS_DOT: the names without a dot, and those whose
    // last dot ends them. No locale has '.' for a trail byte, so the dot can
    // be found byte by byte.
    if (*p == '.' && p + 1 == end) {
      const char* dot = std::strrchr(name, '.');
      return dot == nullptr || dot[1] == '\0';
    }
    // "*.txt" is DOS_STAR and the plain tail ".txt", which holds the name's
    // last dot wherever it ends the name: the names that end in the tail.
    // An ASCII tail at the end of a name begins a character there, as its
    // dot can be no trail byte.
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
