// Arbitrary bytes through the path routines and the wildcard matcher, in the
// C locale and in Big5, with their invariants checked.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "platform/posix/characters.h"
#include "platform/posix/wildcard.h"
#include "search/path_text.h"

namespace {

// Whether `name` matches the final component `component`, compiled for it
// alone.
bool matchesComponent(const char* component, const char* name) {
  return matchesName(compileComponent(component), name);
}

bool isSeparator(char c) {
  return c == ':' || c == '/' || c == '\\';
}

bool isWildcard(char c) {
  return c == '*' || c == '?' || c == '<' || c == '>' || c == '"';
}

// Whether Win32 path normalisation leaves the component `text` whole: "."
// and "..", any other whose end is no dot or blank, and one that ends in a
// single dot after something else and holds a wildcard, whose dot is put back.
bool keptWhole(const char* text, std::size_t length) {
  if (std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) {
    return true;
  }
  const char last = text[length - 1];
  if (last == '.') {
    return length >= 2 && text[length - 2] != '.' && text[length - 2] != ' ' &&
           std::any_of(text, text + length, isWildcard);
  }
  return last != ' ';
}

// The matching rules of wildcard.h read as plainly as can be, trying every
// way, for short texts only.
struct Token {
  char kind;  // '*', '<' (DOS_STAR), '>' (DOS_QM), '"' (DOS_DOT), or 'c' for a character
  std::string text;
};

std::vector<Token> converted(std::string component) {
  if (component != "." && component != "..") {
    std::size_t kept = component.size();
    while (kept > 0 && (component[kept - 1] == '.' || component[kept - 1] == ' ')) {
      --kept;
    }
    const bool endedInDot = kept < component.size() && component.back() == '.';
    component.resize(kept);
    if (endedInDot && std::any_of(component.begin(), component.end(), isWildcard)) {
      component += '.';
    }
  }
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < component.size();) {
    const char c = component[i];
    const char next = i + 1 < component.size() ? component[i + 1] : '\0';
    const bool literal = component == "." || component == "..";
    Token token{'c', ""};
    if (!literal && c == '*') {
      token.kind = next == '.' ? '<' : '*';
    } else if (!literal && (c == '?' || c == '>')) {
      token.kind = '>';
    } else if (!literal && c == '.' && (next == '\0' || next == '*' || next == '?')) {
      token.kind = '"';
    } else if (!literal && (c == '<' || c == '"')) {
      token.kind = c;
    }
    const std::size_t length = std::max<std::size_t>(1, characterLength(&component[i]));
    token.text = component.substr(i, token.kind == 'c' ? length : 1);
    i += token.text.size();
    tokens.push_back(token);
  }
  return tokens;
}

bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() != 1 ? a == b : fold(a[0]) == fold(b[0]);
}

bool referenceMatch(const std::vector<Token>& tokens, std::size_t t, const std::string& name,
                    std::size_t at, std::size_t dot) {
  if (t == tokens.size()) {
    return at == name.size();
  }
  const std::size_t length =
      at < name.size() ? std::max<std::size_t>(1, characterLength(&name[at])) : 0;
  switch (tokens[t].kind) {
    case '*':
    case '<':
      for (std::size_t end = at;; end += characterLength(&name[end])) {
        if (referenceMatch(tokens, t + 1, name, end, dot)) {
          return true;
        }
        if (end == name.size()) {
          return false;
        }
        if (tokens[t].kind == '<' && end == dot) {  // the last character it may take
          return referenceMatch(tokens, t + 1, name, end + 1, dot);
        }
      }
    case '>':
      if (at == name.size() || name[at] == '.') {
        std::size_t after = t;
        while (after < tokens.size() && tokens[after].kind == '>') {
          ++after;
        }
        return referenceMatch(tokens, after, name, at, dot);
      }
      return referenceMatch(tokens, t + 1, name, at + length, dot);
    case '"':
      if (at == name.size()) {
        return referenceMatch(tokens, t + 1, name, at, dot);
      }
      return name[at] == '.' && referenceMatch(tokens, t + 1, name, at + 1, dot);
    default:
      return at < name.size() && sameText(tokens[t].text, name.substr(at, length)) &&
             referenceMatch(tokens, t + 1, name, at + length, dot);
  }
}

bool referenceMatches(const char* component, const char* name) {
  const std::string text(name);
  std::size_t dot = std::string::npos;
  for (std::size_t at = 0; at < text.size(); at += characterLength(&text[at])) {
    if (text[at] == '.') {
      dot = at;
    }
  }
  const std::vector<Token> tokens = converted(component);
  return !tokens.empty() && !text.empty() && referenceMatch(tokens, 0, text, 0, dot);
}

std::string withoutStars(const char* text) {
  std::string result(text);
  result.erase(std::remove(result.begin(), result.end(), '*'), result.end());
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool haveBig5 = std::setlocale(LC_CTYPE, "zh_TW.BIG5") != nullptr;
  FuzzedDataProvider input(data, size);
  const bool big5 = input.ConsumeBool() && haveBig5;
  const std::size_t bound = input.ConsumeIntegralInRange<std::size_t>(1, 300);
  const std::string first = input.ConsumeRandomLengthString(300);
  const std::string second = input.ConsumeRemainingBytesAsString();
  const char* text = first.c_str();  // up to its first NUL
  const char* name = second.c_str();
  const std::size_t length = std::strlen(text);
  std::setlocale(LC_CTYPE, big5 ? "zh_TW.BIG5" : "C");

  // The final component starts after a separator, or at the start, and holds none.
  const char* finalComponent = fileNamePart(text);
  check(finalComponent >= text && finalComponent <= text + length);
  check(finalComponent == text || isSeparator(finalComponent[-1]));
  check(fileNamePart(finalComponent) == finalComponent);

  // A bounded copy of exactly `bound` bytes: the sanitizer sees any byte more.
  const auto buffer = std::make_unique<char[]>(bound);
  check(copyBounded(buffer.get(), bound, text) == buffer.get());
  const std::size_t copied = std::min(length, bound - 1);
  check(std::strlen(buffer.get()) == copied && std::memcmp(buffer.get(), text, copied) == 0);

  // Collapsing "**" only ever drops stars, and finds a pair when there is one.
  std::string rewritten = first;
  const bool found = collapseDoubleStars(rewritten.data());
  check(found == (std::strstr(text, "**") != nullptr));
  check(std::strlen(rewritten.c_str()) <= length);
  check(withoutStars(rewritten.c_str()) == withoutStars(text));

  // Short texts are matched by the rules read plainly, either way round.
  // One compiled component matches one name after another as it matches
  // each alone; with a run of plain characters before both, its places fill
  // much of one word, or pass what one word holds.
  if (length <= 10 && std::strlen(name) <= 12) {
    const CompiledComponent compiled = compileComponent(text);
    check(matchesName(compiled, name) == referenceMatches(text, name));
    check(matchesName(compiled, text) == referenceMatches(text, text));
    check(matchesComponent(name, text) == referenceMatches(name, text));
    for (const std::size_t run : {40, 64}) {
      const std::string padding(run, 'x');
      const std::string longText = padding + text;
      const std::string longName = padding + name;
      check(matchesComponent(longText.c_str(), longName.c_str()) ==
            referenceMatches(longText.c_str(), longName.c_str()));
    }
  }
  // The shapes the matcher answers at once, whatever their tail (with no
  // star of its own, which the plain reading would take too long over).
  const std::string tail = std::string(name).substr(0, 40);
  if (length <= 64 && tail.find_first_of("*<") == std::string::npos) {
    for (const char* stars : {"*", "**"}) {
      const std::string component = stars + tail;
      check(matchesComponent(component.c_str(), text) == referenceMatches(component.c_str(), text));
    }
  }
  // Longer ones are answered too, however many stars they hold; no empty name
  // matches, and a star before a name that matches itself takes nothing.
  check(!matchesComponent(text, name) || *name != '\0');
  const std::string starred = "*" + std::string(name);
  if (*name != '\0' && std::strchr(name, '"') == nullptr &&
      keptWhole(starred.c_str(), starred.size())) {
    check(matchesComponent(starred.c_str(), name));
  }
  // '*' and "*.*" match every name. Every text matches itself as a name,
  // wildcards and all, unless normalisation drops its end or it holds a '"'
  // (DOS_DOT, which takes only a dot).
  check(matchesComponent("*", name) == (*name != '\0'));
  check(matchesComponent("*.*", name) == (*name != '\0'));
  if (length > 0 && std::strchr(text, '"') == nullptr && keptWhole(text, length)) {
    check(matchesComponent(text, text));
  }
  return 0;
}
