#include "cli/errors.h"

#include <cstdio>
#include <cstring>

#include "listing/text_output.h"

int reportWriteError(const WriteError& failure) {
  if (failure.readerHasGone) {
    return 2;
  }
  writeText(stderr, "dirpeek: write error: ");
  writeText(stderr, std::strerror(failure.error));
  writeText(stderr, "\n");
  return 2;
}

int reportTimeZoneError(int error) {
  writeText(stderr, "dirpeek: cannot load the time zone: ");
  writeText(stderr, std::strerror(error));
  writeText(stderr, "\n");
  return 2;
}

int reportOutOfMemory() {
  writeText(stderr, "dirpeek: out of memory\n");
  return 2;
}
