#include <clocale>

#include "cli/startup.h"

// The user's character type stands in for the ANSI code page: a double-byte
// locale such as zh_TW.BIG5 makes path text double-byte, as code page 950 does.
void prepareProcess() {
  std::setlocale(LC_CTYPE, "");
}
