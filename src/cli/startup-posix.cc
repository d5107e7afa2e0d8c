#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <clocale>
#include <csignal>

#include "cli/startup.h"

void prepareProcess() {
#ifdef __GLIBC__
  // The walk's worker threads need little stack. Without this they would each
  // take the main thread's limit: 8 MiB of address space apiece, which a
  // limit on it (ulimit -v) soon runs out of, or a few KiB under a small
  // stack limit (ulimit -s).
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
  }
#endif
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
