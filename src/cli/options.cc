#include "cli/options.h"

#include "listing/text_output.h"

int printUsage() {
  writeText(stderr, "usage>dirpeek [-opts] file(s)\n");
  return 0;
}

bool handleOption(const char* argument) {
  if (argument[1] == '?') {
    printUsage();
    return true;
  }
  // "bad option '%s'", the argument whole however long.
  writeText(stderr, "bad option '");
  writeText(stderr, argument);
  writeText(stderr, "'");
  return false;
}
