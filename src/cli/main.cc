// dirpeek [-?] pattern...
//
// Judges every option first, then lists each pattern in command-line order.
// The status is 1 after a bad option, else 0.
#include "cli/options.h"
#include "cli/startup.h"
#include "listing/list_pattern.h"

int main(int argc, char* argv[], char* /*envp*/[]) {
  prepareProcess();
  if (argc < 2) {
    return printUsage();
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && !handleOption(argv[i])) {
      return 1;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') {
      listPattern(argv[i]);
    }
  }
  return 0;
}
