#include <unistd.h>

#include <cstring>

#include "listing/text_output.h"

bool writeText(std::FILE* stream, const char* text, std::size_t length) {
  return std::fwrite(text, 1, length, stream) == length;
}

bool writeText(std::FILE* stream, const char* text) {
  return writeText(stream, text, std::strlen(text));
}

bool flushText(std::FILE* stream) {
  return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

bool readerHasGone() {
  return false;
}

bool isTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}
