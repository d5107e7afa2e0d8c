#include <cwchar>
#include <cwctype>

#include "listing/terminal_text.h"

ShownCharacter shownCharacter(const char* text, std::size_t length) {
  // Each character from the initial shift state: the locales that path text
  // is read in keep none.
  std::mbstate_t state{};
  wchar_t character;
  const std::size_t bytes = std::mbrtowc(&character, text, length, &state);
  if (bytes == 0 || bytes > length) {  // no character, or one cut short
    return {1, -1};
  }
  const int columns =
      std::iswprint(static_cast<std::wint_t>(character)) != 0 ? wcwidth(character) : -1;
  return {bytes, columns < 0 ? -1 : columns};
}
