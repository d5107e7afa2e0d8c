#include "cli/options.h"

#include <cstdio>

int printUsage() {
  std::fprintf(stderr, "usage>dirpeek [-opts] file(s)\n");
  return 0;
}

bool handleOption(const char* argument) {
  if (argument[1] == '?') {
    printUsage();
    return true;
  }
  std::fprintf(stderr, "bad option '%s'", argument);
  return false;
}
