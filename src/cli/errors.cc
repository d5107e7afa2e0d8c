#include "cli/errors.h"

#include <cstdio>
#include <cstring>

int reportWriteError(int error) {
  std::fprintf(stderr, "dirpeek: write error: %s\n", std::strerror(error));
  return 2;
}

int reportTimeZoneError(int error) {
  std::fprintf(stderr, "dirpeek: cannot load the time zone: %s\n", std::strerror(error));
  return 2;
}

int reportOutOfMemory() {
  std::fprintf(stderr, "dirpeek: out of memory\n");
  return 2;
}
