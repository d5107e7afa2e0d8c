#include <windows.h>

#include "listing/character_width.h"
#include "listing/terminal_text.h"

ShownCharacter shownCharacter(const char* text, std::size_t length) {
  const UINT codePage = GetACP();
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t bytes = 1;
  if (codePage == CP_UTF8) {
    bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  } else if (IsDBCSLeadByteEx(codePage, lead) != 0) {
    bytes = 2;
  }
  wchar_t wide[2];
  const int count = bytes > length ? 0
                                   : MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text,
                                                         static_cast<int>(bytes), wide, 2);
  if (count <= 0) {  // no character, or one cut short: its first byte alone
    return {1, -1};
  }
  char32_t character = wide[0];
  if (count == 2) {
    character = 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) +
                (static_cast<char32_t>(wide[1]) - 0xDC00);
  }
  // The C0 and C1 controls and DEL.
  if (character < 0x20 || (character >= 0x7F && character < 0xA0)) {
    return {bytes, -1};
  }
  return {bytes, characterColumns(character)};
}
