#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>

#include "cli/startup.h"

void prepareProcess() {
  // The user's character type stands in for the ANSI code page: a double-byte
  // locale such as zh_TW.BIG5 makes path text double-byte, as code page 950 does.
  std::setlocale(LC_CTYPE, "");
  // A reader that goes away early ends dirpeek quietly, as it does other tools.
  std::signal(SIGPIPE, SIG_DFL);
  // Started with standard output closed, dirpeek would hand descriptor 1 to
  // the first directory it opens. Holding it with a read-only descriptor makes
  // every write fail instead, and so be reported.
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    open("/dev/null", O_RDONLY);
  }
}
