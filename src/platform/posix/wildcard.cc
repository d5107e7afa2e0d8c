#include "platform/posix/wildcard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/posix/characters.h"

namespace {

using Token = WildcardToken;

// What the name holds where a token meets it, one bit each: a character,
// which the token may take or pass over...
constexpr unsigned char kOther = 1;    // any character but a dot
constexpr unsigned char kDot = 2;      // a dot that is not the name's last
constexpr unsigned char kLastDot = 4;  // the name's last dot
// ...or its end, where a token can only be passed over.
constexpr unsigned char kEnd = 8;
constexpr unsigned char kAnyCharacter = kOther | kDot | kLastDot;

constexpr Token kStar{kAnyCharacter, 0, kAnyCharacter | kEnd, 0, 0};
constexpr Token kDosStar{kOther | kDot, kLastDot, kAnyCharacter | kEnd, 0, 0};
constexpr Token kDosQm{0, kOther, kDot | kLastDot | kEnd, 0, 0};
constexpr Token kDosDot{0, kDot | kLastDot, kEnd, 0, 0};

// The most tokens whose places fit in one word: one more place than tokens.
constexpr std::size_t kMostPlacesTokens = 63;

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

// Finds the way to answer the components the walk passes most by their
// shape, as CompiledComponent says; false for any other. It reads the
// component as typed: a tail that begins with a dot and that normalisation
// leaves whole ("*.txt", "**.tar.gz") is preceded by a DOS_STAR, which, with
// any '*' before it, takes what comes before the tail, which holds the name's
// last dot. A tail of ASCII at the end of a name begins a character there, as
// its dot can be no trail byte. "*." is DOS_STAR and DOS_DOT: the names
// without a dot, and those whose last dot ends them; "**." is '*' before
// those, which may take the dot, so every name.
bool compileShape(const char* component, std::size_t length, CompiledComponent* compiled) {
  const char* const end = component + length;
  const char* tail = component;
  while (tail < end && *tail == '*') {
    ++tail;
  }
  if (tail == component) {
    return false;
  }
  if (tail == end || (end - tail == 2 && tail[0] == '.' && tail[1] == '*') ||
      (end - tail == 1 && *tail == '.' && tail - component > 1)) {
    compiled->way = CompiledComponent::Way::kEvery;
    return true;
  }
  if (end - tail == 1 && *tail == '.') {
    compiled->way = CompiledComponent::Way::kNoDot;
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
  compiled->way = CompiledComponent::Way::kTail;
  compiled->text.assign(tail, end);
  std::transform(compiled->text.begin(), compiled->text.end(), compiled->text.begin(), foldAscii);
  return true;
}

// Sets what each kind of character does to the places of `compiled->tokens`.
void compilePlaces(CompiledComponent* compiled) {
  compiled->take = std::make_unique<std::uint64_t[]>(256);
  for (std::size_t i = 0; i < compiled->tokens.size(); ++i) {
    const Token& token = compiled->tokens[i];
    const std::uint64_t place = std::uint64_t{1} << i;
    const auto when = [place](unsigned char kinds, unsigned char kind) {
      return (kinds & kind) != 0 ? place : 0;
    };
    compiled->stayOther |= when(token.goesOn, kOther);
    compiled->stayDot |= when(token.goesOn, kDot);
    compiled->stayLastDot |= when(token.goesOn, kLastDot);
    compiled->skipOther |= when(token.takesNone, kOther);
    compiled->skipDot |= when(token.takesNone, kDot);
    compiled->skipEnd |= when(token.takesNone, kEnd);
    compiled->takeAnyOther |= when(token.ends, kOther);
    compiled->take[static_cast<unsigned char>('.')] |= when(token.ends, kDot);
    compiled->takeLastDot |= when(token.ends, kLastDot);
    compiled->lastDotMatters = compiled->lastDotMatters ||
                               ((token.goesOn ^ (token.goesOn >> 1)) & kDot) != 0 ||
                               ((token.ends ^ (token.ends >> 1)) & kDot) != 0 ||
                               ((token.takesNone ^ (token.takesNone >> 1)) & kDot) != 0;
    if (token.ends & kOther) {
      for (int byte = 1; byte < 256; ++byte) {
        if (byte != '.') {
          compiled->take[byte] |= place;
        }
      }
    }
    if (token.length > 1) {
      compiled->multibyte |= place;
    } else if (token.length == 1) {
      const char own = compiled->text[token.offset];
      for (int byte = 1; byte < 256; ++byte) {
        if (foldAscii(static_cast<char>(byte)) == foldAscii(own)) {
          compiled->take[byte] |= place;
        }
      }
      if (own == '.') {
        compiled->takeLastDot |= place;
      }
    }
  }
}

// Every place that `reached` leads to by passing over the tokens in `skip`:
// a run of places whose tokens may be passed over carries each reached place
// in it on to the end of the run and the place after it, as a sum carries.
std::uint64_t passOver(std::uint64_t reached, std::uint64_t skip) {
  return reached | (((reached & skip) + skip) ^ skip);
}

// The places whose token takes the character of `length` bytes (more than
// one) at `at`, among those `reached`.
std::uint64_t takesLongCharacter(const CompiledComponent& compiled, const char* at,
                                 std::size_t length, std::uint64_t reached) {
  std::uint64_t takes = compiled.takeAnyOther;
  for (std::uint64_t left = compiled.multibyte & reached; left != 0; left &= left - 1) {
    const auto i = static_cast<std::size_t>(__builtin_ctzll(left));
    if (sameCharacter(compiled.tokens[i], compiled.text.c_str(), at, length)) {
      takes |= std::uint64_t{1} << i;
    }
  }
  return takes;
}

// Matches the whole of `name` against the places of `compiled`: bit i of
// `reached` says whether the name read so far can have matched tokens
// [0, i). A character keeps the places whose token may take more after it
// and moves on by one those whose token takes it; then every place reached
// is carried on over the tokens that may take nothing before what follows.
bool matchPlaces(const CompiledComponent& compiled, const char* name) {
  const char* const lastDot = compiled.lastDotMatters ? std::strrchr(name, '.') : nullptr;
  const auto skipBefore = [&compiled](const char* at) {
    // No token tells the last dot from the others where it passes over one.
    return *at == '\0' ? compiled.skipEnd : *at == '.' ? compiled.skipDot : compiled.skipOther;
  };
  std::uint64_t reached = passOver(1, skipBefore(name));
  for (const char* at = name; *at != '\0';) {
    const auto byte = static_cast<unsigned char>(*at);
    std::size_t length = 1;
    std::uint64_t stay;
    std::uint64_t take;
    if (byte == '.') {
      const bool last = at == lastDot;
      stay = last ? compiled.stayLastDot : compiled.stayDot;
      take = last ? compiled.takeLastDot : compiled.take[byte];
    } else {
      stay = compiled.stayOther;
      if (byte < 0x80 || (length = multibyteLength(at)) == 1) {
        take = compiled.take[byte];
      } else {
        take = takesLongCharacter(compiled, at, length, reached);
      }
    }
    at += length;
    reached = passOver((reached & stay) | ((reached & take) << 1), skipBefore(at));
    if (reached == 0) {
      return false;
    }
  }
  return (reached >> compiled.tokens.size()) & 1;
}

// Matches the whole of `name` against the converted component, as
// matchPlaces does, with a flag a place: `reached[i]` says whether the name
// read so far can have matched tokens [0, i). A token leads only from its own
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

// The match of a component of more than 64 places. Kept out of matchesName's
// way, so that its callers' stacks do not hold its flags.
[[gnu::noinline]] bool matchLongPlaces(const CompiledComponent& compiled, const char* name) {
  // A final component of a Windows path fits in MAX_PATH bytes; only a longer
  // one, which Windows would refuse, takes the heap.
  constexpr std::size_t kOnStack = 260;
  const std::size_t count = compiled.tokens.size();
  bool reachedOnStack[kOnStack + 2];
  std::unique_ptr<bool[]> reachedOnHeap;
  bool* reached = reachedOnStack;
  if (count > kOnStack) {
    reachedOnHeap = std::make_unique<bool[]>(count + 1);
    reached = reachedOnHeap.get();
  }
  return matchTokens(compiled.text.c_str(), compiled.tokens.data(), count, name, reached);
}

}  // namespace

CompiledComponent compileComponent(const char* component) {
  CompiledComponent compiled;
  if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0) {
    compiled.way = CompiledComponent::Way::kItself;
    compiled.text = component;
    return compiled;
  }
  const std::size_t length = std::strlen(component);
  if (compileShape(component, length, &compiled)) {
    return compiled;
  }
  compiled.text.assign(component, length);
  compiled.tokens.resize(length + 1);
  compiled.tokens.resize(convert(component, length, compiled.tokens.data()));
  compiled.tokens.shrink_to_fit();
  if (compiled.tokens.empty()) {
    compiled.way = CompiledComponent::Way::kNothing;
  } else if (compiled.tokens.size() <= kMostPlacesTokens) {
    compiled.way = CompiledComponent::Way::kPlaces;
    compilePlaces(&compiled);
  } else {
    compiled.way = CompiledComponent::Way::kLongPlaces;
  }
  return compiled;
}

bool matchesName(const CompiledComponent& compiled, const char* name) {
  using Way = CompiledComponent::Way;
  if (compiled.way == Way::kItself) {
    return std::strcmp(compiled.text.c_str(), name) == 0;
  }
  if (*name == '\0') {
    return false;
  }
  switch (compiled.way) {
    case Way::kPlaces:
      return matchPlaces(compiled, name);
    case Way::kEvery:
      return true;
    case Way::kNoDot: {
      const char* const dot = std::strrchr(name, '.');
      return dot == nullptr || dot[1] == '\0';
    }
    case Way::kTail: {
      const std::string& tail = compiled.text;
      const std::size_t nameLength = std::strlen(name);
      return nameLength >= tail.size() &&
             std::equal(tail.begin(), tail.end(), name + nameLength - tail.size(),
                        [](char a, char b) { return a == foldAscii(b); });
    }
    case Way::kLongPlaces:
      return matchLongPlaces(compiled, name);
    case Way::kNothing:
    case Way::kItself:
      break;
  }
  return false;
}
