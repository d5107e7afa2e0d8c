#include "cli/options.h"

#include "listing/terminal_text.h"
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
  // "bad option '%s'", the argument whole however long; on a terminal as it
  // shows a name.
  writeText(stderr, "bad option '");
  if (isTerminal(stderr)) {
    writeShownText(stderr, argument);
  } else {
    writeText(stderr, argument);
  }
  writeText(stderr, "'");
  return false;
}
