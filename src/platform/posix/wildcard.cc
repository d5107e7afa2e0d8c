#include "platform/posix/wildcard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/posix/characters.h"

namespace {

// What the name holds where a token meets it, one bit each: a character,
// which the token may take or pass over...
constexpr unsigned char kOther = 1;    // any character but a dot
constexpr unsigned char kDot = 2;      // a dot that is not the name's last
constexpr unsigned char kLastDot = 4;  // the name's last dot
// ...or its end, where a token can only be passed over.
constexpr unsigned char kEnd = 8;
constexpr unsigned char kAnyCharacter = kOther | kDot | kLastDot;

// One element of the converted component, a wildcard or one character of
// the component's text, and what it does where it meets the name.
struct Token {
  unsigned char goesOn;     // what it takes and may take more after: a star's run
  unsigned char ends;       // what it takes as its last character
  unsigned char takesNone;  // where it may take nothing and be passed over
  unsigned char length;     // bytes of the character it takes, 0 for a wildcard
  std::uint32_t offset;     // where that character is in the component
};

constexpr Token kStar{kAnyCharacter, 0, kAnyCharacter | kEnd, 0, 0};
constexpr Token kDosStar{kOther | kDot, kLastDot, kAnyCharacter | kEnd, 0, 0};
constexpr Token kDosQm{0, kOther, kDot | kLastDot | kEnd, 0, 0};
constexpr Token kDosDot{0, kDot | kLastDot, kEnd, 0, 0};

char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// None of these, nor a dot or a blank, is ever a trail byte, so the component
// can be read for them byte by byte.
bool isWildcard(char c) {
  return c == '*' || c == '?' || c == '<' || c == '>' || c == '"';
}

// Normalises and converts `component`, `length` bytes, into `tokens`, which
// has room for `length` + 1 of them; returns their count.
std::size_t convert(const char* component, std::size_t length, Token* tokens) {
  std::size_t kept = length;
  while (kept > 0 && (component[kept - 1] == '.' || component[kept - 1] == ' ')) {
    --kept;
  }
  const char* const end = component + kept;
  const bool dotPutBack =
      kept < length && component[length - 1] == '.' && std::any_of(component, end, isWildcard);
  std::size_t count = 0;
  for (const char* p = component; p < end;) {
    const char next = p + 1 < end ? p[1] : (dotPutBack ? '.' : '\0');
    // No character set has characters longer than MB_LEN_MAX bytes.
    const auto own = static_cast<unsigned char>(
        std::clamp<std::size_t>(characterLength(p), 1, static_cast<std::size_t>(end - p)));
    Token token{0, 0, 0, own, static_cast<std::uint32_t>(p - component)};
    switch (*p) {
      case '*':
        token = next == '.' ? kDosStar : kStar;
        break;
      case '?':
      case '>':
        token = kDosQm;
        break;
      case '<':
        token = kDosStar;
        break;
      case '"':
        token = kDosDot;
        break;
      case '.':
        if (next == '\0' || next == '*' || next == '?') {
          token = kDosDot;
        }
        break;
      default:
        break;
    }
    tokens[count++] = token;
    p += token.length == 0 ? 1 : own;
  }
  if (dotPutBack) {
    tokens[count++] = kDosDot;
  }
  return count;
}

// Whether the character token takes from `component` is the one at `at`.
bool sameCharacter(const Token& token, const char* component, const char* at, std::size_t length) {
  if (length != token.length) {
    return false;
  }
  const char* const own = component + token.offset;
  return length == 1 ? foldAscii(*at) == foldAscii(*own) : std::memcmp(at, own, length) == 0;
}

unsigned char classOf(const char* at, const char* lastDot) {
  if (*at == '\0') {
    return kEnd;
  }
  if (*at != '.') {
    return kOther;
  }
  return at == lastDot ? kLastDot : kDot;
}

// Matches the whole of `name` against the converted component. `reached[i]`
// says whether the name read so far can have matched tokens [0, i); the name
// matches when it can have matched them all. A token leads only from its own
// place to the next, by taking a character or by taking none, so one pass
// from the first place up moves them all on by one character.
bool matchTokens(const char* component, const Token* tokens, std::size_t count, const char* name,
                 bool* reached) {
  const char* const lastDot = std::strrchr(name, '.');  // no trail byte is a dot
  unsigned char next = classOf(name, lastDot);
  reached[0] = true;
  for (std::size_t i = 0; i < count; ++i) {
    reached[i + 1] = reached[i] && (tokens[i].takesNone & next) != 0;
  }
  for (const char* at = name; *at != '\0';) {
    const std::size_t length = characterLength(at);
    const unsigned char here = next;
    next = classOf(at + length, lastDot);
    bool onward = false;  // whether the place after token i is reached
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
      const Token& token = tokens[i];
      const bool was = reached[i];
      reached[i] = onward || (was && (token.goesOn & here) != 0);
      onward = (was && ((token.ends & here) != 0 ||
                        (token.length != 0 && sameCharacter(token, component, at, length)))) ||
               (reached[i] && (token.takesNone & next) != 0);
      any = any || reached[i];
    }
    reached[count] = onward;
    if (!any && !onward) {
      return false;
    }
    at += length;
  }
  return reached[count];
}

// Answers the components the walk passes most without the full match, and
// says in `*matches` what that would say; false for any other component. A
// run of '*' alone or with ".*" after it ("*", "**", "*.*") matches every
// name, and "*." as below. A run with a plain tail that begins with a dot and
// that normalisation leaves whole ("*.txt", "**.tar.gz") matches the names
// that end in the tail: its DOS_STAR, and any '*' before it, takes what comes
// before the tail, which holds the name's last dot. A tail of ASCII at the
// end of a name begins a character there, as its dot can be no trail byte.
bool answeredAtOnce(const char* component, std::size_t length, const char* name, bool* matches) {
  const char* const end = component + length;
  const char* tail = component;
  while (tail < end && *tail == '*') {
    ++tail;
  }
  if (tail == component) {
    return false;
  }
  if (tail == end || (end - tail == 2 && tail[0] == '.' && tail[1] == '*')) {
    *matches = true;
    return true;
  }
  if (end - tail == 1 && *tail == '.') {
    // "*." is DOS_STAR and DOS_DOT: the names without a dot, and those whose
    // last dot ends them. "**." is '*' before those, which may take the dot.
    const char* const dot = std::strrchr(name, '.');
    *matches = tail - component > 1 || dot == nullptr || dot[1] == '\0';
    return true;
  }
  if (*tail != '.' || end[-1] == '.' || end[-1] == ' ') {
    return false;
  }
  for (const char* p = tail; p < end; ++p) {
    if (isWildcard(*p) || static_cast<unsigned char>(*p) >= 0x80) {
      return false;
    }
  }
  const auto tailLength = static_cast<std::size_t>(end - tail);
  const std::size_t nameLength = std::strlen(name);
  *matches = nameLength >= tailLength &&
             std::equal(tail, end, name + nameLength - tailLength,
                        [](char a, char b) { return foldAscii(a) == foldAscii(b); });
  return true;
}

// Converts the component and matches the name against it. Kept out of the
// shortcuts' way, so that their callers' stacks do not hold its buffers.
[[gnu::noinline]] bool matchesInFull(const char* component, std::size_t length, const char* name) {
  // A final component of a Windows path fits in MAX_PATH bytes; only a longer
  // one, which Windows would refuse, takes the heap.
  constexpr std::size_t kOnStack = 260;
  Token tokensOnStack[kOnStack + 1];
  bool reachedOnStack[kOnStack + 2];
  std::unique_ptr<Token[]> tokensOnHeap;
  std::unique_ptr<bool[]> reachedOnHeap;
  Token* tokens = tokensOnStack;
  bool* reached = reachedOnStack;
  if (length > kOnStack) {
    tokensOnHeap = std::make_unique<Token[]>(length + 1);
    reachedOnHeap = std::make_unique<bool[]>(length + 2);
    tokens = tokensOnHeap.get();
    reached = reachedOnHeap.get();
  }
  const std::size_t count = convert(component, length, tokens);
  return count > 0 && matchTokens(component, tokens, count, name, reached);
}

}  // namespace

bool matchesComponent(const char* component, const char* name) {
  if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0) {
    return std::strcmp(component, name) == 0;
  }
  if (*name == '\0') {
    return false;
  }
  const std::size_t length = std::strlen(component);
  bool matches = false;
  if (answeredAtOnce(component, length, name, &matches)) {
    return matches;
  }
  return matchesInFull(component, length, name);
}
