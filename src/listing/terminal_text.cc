#include "listing/terminal_text.h"

#include <climits>
#include <cstring>

#include "listing/text_output.h"

namespace {

struct Shown {
  ShownText text;
  std::size_t read;  // bytes of the text
};

// writeShown, but beginning no character at or after `stop` bytes of the
// text: the last one read may end up to MB_LEN_MAX - 1 bytes past it.
Shown showUpTo(char* out, const char* text, std::size_t length, std::size_t stop) {
  std::size_t columns = 0;
  std::size_t i = 0;
  while (i < length && i < stop) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Where a character begins, a byte of ASCII is that character in every
    // locale and code page: printable in one column, or a control.
    if (byte >= 0x20 && byte < 0x7F) {
      *out++ = static_cast<char>(byte);
      ++columns;
      ++i;
      continue;
    }
    const ShownCharacter c =
        byte < 0x80 ? ShownCharacter{1, -1} : shownCharacter(text + i, length - i);
    if (c.columns < 0) {
      *out++ = '?';
      ++columns;
    } else {
      std::memcpy(out, text + i, c.bytes);
      out += c.bytes;
      columns += static_cast<std::size_t>(c.columns);
    }
    i += c.bytes;
  }
  return {{out, columns}, i};
}

}  // namespace

ShownText writeShown(char* out, const char* text, std::size_t length) {
  return showUpTo(out, text, length, length).text;
}

bool writeShownText(std::FILE* stream, const char* text) {
  // A piece at a time, each of whole characters, as writeText wants them.
  constexpr std::size_t kPiece = 1024;
  char piece[kPiece + MB_LEN_MAX];
  std::size_t length = std::strlen(text);
  while (length > 0) {
    const Shown shown = showUpTo(piece, text, length, kPiece);
    if (!writeText(stream, piece, static_cast<std::size_t>(shown.text.end - piece))) {
      return false;
    }
    text += shown.read;
    length -= shown.read;
  }
  return true;
}
