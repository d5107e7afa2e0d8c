#include "cli/startup.h"

// mingw-w64's start-up code expands wildcards in the arguments when this is
// nonzero. dirpeek matches every pattern itself, '**' and all, so each pattern
// must reach main exactly as typed.
extern "C" {
int _dowildcard = 0;
}

void prepareProcess() {}

// Windows converts every time stamp with the zone it keeps itself.
int prepareListing() {
  return 0;
}
