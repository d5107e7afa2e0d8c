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

#include "check.h"
#include "platform/posix/wildcard.h"
#include "search/path_text.h"

namespace {

bool isSeparator(char c) {
  return c == ':' || c == '/' || c == '\\';
}

// Whether Win32 path normalisation leaves the component `text` whole: "."
// and "..", and any other whose end is no dot or blank, but for the dot of a
// final "*.".
bool keptWhole(const char* text, std::size_t length) {
  if (std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) {
    return true;
  }
  const char last = text[length - 1];
  return last != ' ' && (last != '.' || (length >= 2 && text[length - 2] == '*'));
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

  // The shortcuts give the answer of the full match, either way round and for
  // the shapes they take, whatever the tail.
  check(matchesComponent(text, name) == matchesComponentInFull(text, name));
  check(matchesComponent(name, text) == matchesComponentInFull(name, text));
  const std::string starDot = "*." + second.substr(0, second.find('\0'));
  check(matchesComponent(starDot.c_str(), text) == matchesComponentInFull(starDot.c_str(), text));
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
