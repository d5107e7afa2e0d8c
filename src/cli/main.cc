// dirpeek [-?] pattern...
//
// Judges every option first, then lists each pattern in command-line order.
// The status is 0; 1 after a bad option; 2 when a listing could not be
// completed (a directory could not be read, standard output could not be
// written or its reader went away, memory ran out, or the local time zone
// could not be loaded). A
// directory that could not be read is said where the walk meets it, and every
// pattern is listed all the same.
#include <cstdio>
#include <new>

#include "cli/errors.h"
#include "cli/options.h"
#include "cli/startup.h"
#include "listing/list_pattern.h"
#include "listing/report.h"

int main(int argc, char* argv[], char* /*envp*/[]) {
  prepareProcess();
  // The rows go out a batch at a time, each batch flushed when it is written.
  static char outputBuffer[64 * 1024];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  if (argc < 2) {
    return printUsage();
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && !handleOption(argv[i])) {
      return 1;
    }
  }
  if (const int error = prepareListing(); error != 0) {
    return reportTimeZoneError(error);
  }
  bool incomplete = false;
  try {
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] != '-' && listPattern(argv[i]) != 0) {
        incomplete = true;
      }
    }
  } catch (const WriteError& failure) {
    return reportWriteError(failure);
  } catch (const std::bad_alloc&) {
    return reportOutOfMemory();
  }
  return incomplete ? 2 : 0;
}
