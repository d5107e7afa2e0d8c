#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>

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

int prepareListing() {
  // The C library reads the zone's file once, at the first conversion, and
  // where it cannot open it then stays on UTC for good. The listing converts
  // while directories are open, on the workers too, so under a low descriptor
  // limit the file would find no descriptor left. It is read here instead.
  const char* zone = std::getenv("TZ");
  errno = 0;
  tzset();
  const int error = errno;
  // tzset reports nothing, but leaves the reason its file could not be read
  // in errno. One that could not be read for a lack of resources leaves UTC,
  // which is the zone only where TZ is empty: otherwise every time would be
  // wrong. A TZ rule of its own (as "CET-1CEST,M3.5.0,M10.5.0/3") needs no
  // file, and holds even then.
  const bool lacking = error == EMFILE || error == ENFILE || error == ENOMEM;
  if (lacking && timezone == 0 && daylight == 0 && (zone == nullptr || *zone != '\0')) {
    return error;
  }
  return 0;
}
